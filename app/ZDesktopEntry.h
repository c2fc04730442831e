#pragma once

#include <QString>

// Reading and writing the few parts of freedesktop desktop entries that the
// file association needs. Pure functions; any thread.
namespace ZDesktopEntry {

// One argument as the Exec key stores it (quoted and escaped when needed, the
// key's own string escapes applied). Empty when the argument cannot be
// stored (empty, or holding control characters such as a line feed).
QString execArgument(const QString& argument);

// The program of an Exec value: its first argument with the string escapes,
// the quoting and "%%" undone. Empty when the value is malformed.
QString execProgram(const QString& execValue);

// The Exec value of the [Desktop Entry] group of the file at `path`; empty
// when the file is missing, too large, or has none.
QString readExecValue(const QString& path);

// `text` (a desktop entry) with the value of its first Exec key replaced.
QString withExecValue(const QString& text, const QString& execValue);

} // namespace ZDesktopEntry
