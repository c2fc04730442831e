#include "ZKeepAwake.h"

ZKeepAwake::ZKeepAwake(QMediaPlayer*, ZMediaReconnect*, QObject* parent)
    : QObject(parent)
{ }
