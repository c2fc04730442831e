#pragma once

#include <QHash>
#include <QLocale>
#include <QString>

// Lower-case English and native language names to their language, built
// once on first use (thread-safe) and only read afterwards. Any thread.
const QHash<QString, QLocale::Language>& languageNameTable();
