/*
 * Builds and takes apart the Exec value of a desktop entry, and finds or replaces that line in the
 * entry's text. Writing a path doubles percent signs, then quotes, then doubles backslashes;
 * execProgram undoes these layers in the opposite order, so a change to one side needs its mirror
 * on the other. readExecValue returns the value still escaped, as execProgram expects it, and
 * withExecValue takes one already escaped. No state is kept between calls, and an empty string
 * reports failure.
 */
#include "ZDesktopEntry.h"

#include "ZProtocolIconXdg.h"

#include <QFile>
#include <QStringList>

namespace {

bool hasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// Characters that make an Exec argument need double quotes.
bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// Inside double quotes these take a backslash.
bool needsEscapeInQuotes(QChar c)
{
    return c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\');
}

// "%%" becomes "%"; any other field code has no place in a program path.
bool undoPercent(const QString& text, QString* out)
{
    out->clear();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('%')) {
            out->append(text.at(i));
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('%')) {
            out->append(QLatin1Char('%'));
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// The whole key before the first "=" must match, so "TryExec=" and "Exec[de]=" are passed over,
// while later "=" signs stay in the value. `value` may be null when only the test matters.
bool isExecKeyLine(const QString& line, QString* value)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || line.left(eq).trimmed() != QLatin1String("Exec"))
        return false;
    if (value) {
        QString rest = line.mid(eq + 1);
        while (!rest.isEmpty() && (rest.front() == QLatin1Char(' ') || rest.front() == QLatin1Char('\t')))
            rest.remove(0, 1);
        *value = rest;
    }
    return true;
}

} // namespace

QString ZDesktopEntry::execArgument(const QString& argument)
{
    // A line break would split the entry's line in two, so such a path is refused rather than
    // escaped.
    if (argument.isEmpty() || hasControlCharacter(argument))
        return {};
    QString text = argument;
    text.replace(QLatin1Char('%'), QStringLiteral("%%"));

    bool quote = false;
    for (const QChar c : text)
        quote = quote || isReserved(c);
    // For example, /opt/a $b holds a space and a dollar sign: it becomes "/opt/a \$b" here and
    // "/opt/a \\$b" after the final doubling.
    if (quote) {
        QString quoted = QStringLiteral("\"");
        for (const QChar c : text) {
            if (needsEscapeInQuotes(c))
                quoted.append(QLatin1Char('\\'));
            quoted.append(c);
        }
        quoted.append(QLatin1Char('"'));
        text = quoted;
    }
    // The value's own string escapes come on top of the quoting.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return text;
}

// Only the first argument is returned; what follows it is ignored.
QString ZDesktopEntry::execProgram(const QString& execValue)
{
    const QString value = ZProtocolIconXdg::unescapeValue(execValue);
    qsizetype i = 0;
    while (i < value.size() && (value.at(i) == QLatin1Char(' ') || value.at(i) == QLatin1Char('\t')))
        ++i;
    if (i >= value.size())
        return {};

    QString argument;
    if (value.at(i) == QLatin1Char('"')) {
        bool closed = false;
        for (++i; i < value.size(); ++i) {
            const QChar c = value.at(i);
            // A backslash before any other character is kept as an ordinary one.
            if (c == QLatin1Char('\\') && i + 1 < value.size() && needsEscapeInQuotes(value.at(i + 1))) {
                argument.append(value.at(++i));
            } else if (c == QLatin1Char('"')) {
                closed = true;
                break;
            } else {
                argument.append(c);
            }
        }
        if (!closed)
            return {};
    } else {
        for (; i < value.size() && value.at(i) != QLatin1Char(' ') && value.at(i) != QLatin1Char('\t'); ++i) {
            if (isReserved(value.at(i)))
                return {}; // unquoted reserved characters are not allowed
            argument.append(value.at(i));
        }
    }
    QString program;
    // Decoded last, on the bare argument: "100%%" gives "100%", while "%f" makes the whole result
    // empty.
    if (!undoPercent(argument, &program))
        return {};
    return program;
}

QString ZDesktopEntry::readExecValue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ZProtocolIconXdg::MaxDesktopFileBytes)
        return {};
    // Asking for one byte over the limit tells a file of exactly the allowed size from one that
    // turns out longer than its reported size.
    const QByteArray bytes = file.read(ZProtocolIconXdg::MaxDesktopFileBytes + 1);
    if (bytes.size() > ZProtocolIconXdg::MaxDesktopFileBytes)
        return {};
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    bool inMainGroup = false;
    for (const QString& raw : lines) {
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (line.startsWith(QLatin1Char('['))) {
            // Every other group header ends the main group, so the Exec lines of desktop actions
            // are not taken.
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        QString value;
        if (inMainGroup && isExecKeyLine(line, &value))
            return value;
    }
    return {};
}

QString ZDesktopEntry::withExecValue(const QString& text, const QString& execValue)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    bool inMainGroup = false;
    qsizetype groupLine = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
            if (inMainGroup)
                groupLine = i;
            continue;
        }
        if (inMainGroup && isExecKeyLine(line, nullptr)) {
            // Only the first match is replaced; all other lines keep their text and order.
            lines[i] = QStringLiteral("Exec=") + execValue;
            return lines.join(QLatin1Char('\n'));
        }
    }
    const QString execLine = QStringLiteral("Exec=") + execValue;
    // Without a main group, header and key go in front as one element whose inner line break makes
    // two lines. Otherwise the key goes directly below the header, since at the end of the text it
    // could fall into another group.
    if (groupLine < 0)
        lines.prepend(QStringLiteral("[Desktop Entry]\n") + execLine);
    else
        lines.insert(groupLine + 1, execLine);
    return lines.join(QLatin1Char('\n'));
}
