#pragma once

#include <QString>

// Web addresses of videos. Any thread; reads no network.
namespace ZWebVideo {

// Whether the path of the address ends in a media player suffix (the video
// suffixes, then the audio ones), compared in lower case.
bool isDirectMediaFile(const QString& url);

} // namespace ZWebVideo
