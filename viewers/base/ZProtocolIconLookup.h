#pragma once

#include <QImage>
#include <QString>

// The protocol icon of a scheme at 192 pixels from any thread: on the GUI
// thread directly, elsewhere by posting the look-up to the GUI thread and
// waiting at most 5000 ms (scaled by the test time hook); a null image, with
// a warning, when the GUI thread does not answer in time.
QImage protocolIconFromAnyThread(const QString& scheme);

constexpr int ProtocolIconSize = 192;
constexpr int ProtocolIconWaitMs = 5000;
