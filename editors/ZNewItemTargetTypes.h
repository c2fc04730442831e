#pragma once

// The target types as the item editor's type list names them (lower case),
// and the groups of them that the editor's files treat alike. Internal to the
// item editor.

#include "ZPathVariables.h"
#include "ZWebVideo.h"

#include <QString>

namespace ZNewItemTypes {

inline const QString MediaType = QStringLiteral("media (audio/video)");
inline const QString EbookType = QStringLiteral("document/e-book");
inline const QString WebType = QStringLiteral("website/webvideo");
inline const QString ModelType = QStringLiteral("3d model");
inline const QString PdfType = QStringLiteral("document/pdf");
inline const QString SearchType = QStringLiteral("item search");

inline bool isMediaLike(const QString& type)
{
    return type == MediaType || type == EbookType || type == WebType || type == ModelType;
}

inline bool isViewerType(const QString& type)
{
    return isMediaLike(type) || type == PdfType;
}

// The types whose target is a file on disk.
inline bool isFileGroup(const QString& type)
{
    return type == QLatin1String("file") || type == MediaType || type == EbookType || type == ModelType;
}

inline QString substituted(const QString& text)
{
    return ZPathVariables::instance()->substitute(text);
}

// A YouTube address of one video, not of a playlist.
inline bool isSingleYouTubeVideo(const QString& address)
{
    return (address.startsWith(QLatin1String("https://www.youtube.com"))
               || address.startsWith(QLatin1String("https://youtu.be")))
        && !address.contains(QLatin1String("playlist?list="));
}

// A playable media target: a media item, or a web item whose address is a
// direct media file.
inline bool isPlayableMediaTarget(const QString& type, const QString& target)
{
    if (type == MediaType)
        return true;
    if (type != WebType)
        return false;
    const QString address = substituted(target);
    if (ZWebVideo::isDirectMediaFile(address))
        return true;
    // A single YouTube video plays from a start time; a playlist does not.
    return isSingleYouTubeVideo(address);
}

} // namespace ZNewItemTypes
