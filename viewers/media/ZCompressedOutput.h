#pragma once

#include <QObject>

class QAudioOutput;
class QMediaPlayer;
class ZPlayerControls;

// The audio path that reduces loud sounds for one player. This build keeps
// the switch and its stored state; the sound itself plays unchanged through
// the player's own output. GUI thread only.
class ZCompressedOutput : public QObject
{
    Q_OBJECT
public:
    ZCompressedOutput(QMediaPlayer* player, QAudioOutput* output, QObject* parent);

    // Shows the stored "reduceLoudSounds" on the controls and stores every
    // change of the switch.
    void bindControls(ZPlayerControls* controls);

    bool isReducing() const { return m_reduce; }

private:
    void apply(bool on);

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    bool m_reduce = false;
};
