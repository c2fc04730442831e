#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

// Real media made at test time by ffmpeg, and the outside tools' own
// readings of them as the reference.
namespace ZMediaFixtures {

// Runs a tool to its end; its standard output, or a null array on failure
// (the failure text goes to *error when given).
QByteArray runTool(const QString& program, const QStringList& arguments, QString* error = nullptr);

// ffmpeg -f lavfi with these inputs and output options into `path`; true
// when the file was written.
bool ffmpeg(const QStringList& arguments, const QString& path, QString* error = nullptr);

// A video of `seconds` at 1 fps, size w x h, with a sine tone.
bool makeVideo(const QString& path, int seconds, int width, int height, const QStringList& extra = {});

// ffprobe -show_streams -of json of the file.
QJsonDocument probeStreams(const QString& path);

} // namespace ZMediaFixtures
