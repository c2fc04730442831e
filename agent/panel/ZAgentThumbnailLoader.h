#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QNetworkAccessManager;
class QPushButton;

// Fills a candidate button with the picture behind a web address. Only
// http and https are fetched, through the program's one network factory;
// a body above MaxBodyBytes, a reply with an error, bytes that are no
// picture or a picture above the image reader's allocation limit leave the
// button with its text. GUI thread.
class ZAgentThumbnailLoader
{
public:
    ZAgentThumbnailLoader() = delete;

    static constexpr qint64 MaxBodyBytes = 8 * 1024 * 1024;

    // Sends the GET on `manager` and, when the reply is a picture and the
    // button still exists, makes it the button's icon, scaled into the
    // button's icon size.
    static void load(QNetworkAccessManager* manager, QPushButton* button, const QString& url);

    // The icon picture of a reply body: decoded within the reader's
    // allocation limit and scaled to fit `iconSize` (aspect kept, smooth).
    // Null when the bytes are too many, no picture, or too large to decode.
    // Any thread.
    static QImage iconImage(const QByteArray& body, const QSize& iconSize);
};
