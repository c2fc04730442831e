#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Helpers every test binary shares. The test main has already set a fresh
// temporary data root (ZELMOR_DATA_DIR), QStandardPaths test mode, the
// offscreen platform (unless the test runs on the X server) and a fixed hash
// seed, and created a QApplication named like the program.
namespace ZTest {

// The binary's temporary data root; removed when the binary ends.
QString dataRoot();

// A new empty folder inside the binary's scratch area, unique per call.
QString scratchDir(const QString& hint = QString());

// Sets a file's modification (and access) time; staleness checks compare them.
bool setFileTime(const QString& path, const QDateTime& time);

QByteArray readAll(const QString& path);
bool writeAll(const QString& path, const QByteArray& bytes);

} // namespace ZTest
