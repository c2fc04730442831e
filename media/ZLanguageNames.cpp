/*
 * Builds a hash from lower-cased language names to QLocale::Language on the first call and hands
 * out that same hash afterwards.
 */
#include "ZLanguageNames.h"

namespace {

QHash<QString, QLocale::Language> buildTable()
{
    QHash<QString, QLocale::Language> table;
    // Qt 6.4 knows languages up to QLocale::LastLanguage; later values are
    // not languages of this Qt.
    for (int value = 2; value <= int(QLocale::LastLanguage); ++value) {
        const auto language = QLocale::Language(value);
        const QString english = QLocale::languageToString(language).toLower();
        if (!english.isEmpty())
            table.insert(english, language);
        // QLocale falls back to another locale when it has no data for the language; the native
        // name would then belong to the wrong language.
        const QLocale locale(language);
        if (locale.language() != language)
            continue;
        const QString native = locale.nativeLanguageName().toLower();
        // Native names only fill free keys while English names overwrite, so English wins a clash.
        if (!native.isEmpty() && !table.contains(native))
            table.insert(native, language);
    }
    return table;
}

} // namespace

const QHash<QString, QLocale::Language>& languageNameTable()
{
    static const QHash<QString, QLocale::Language> table = buildTable();
    return table;
}
