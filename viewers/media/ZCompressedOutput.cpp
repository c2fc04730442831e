#include "ZCompressedOutput.h"

#include "ZPlayerControls.h"

#include <QSettings>

namespace {

QSettings playerSettings()
{
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("ZPlayer"));
}

} // namespace

ZCompressedOutput::ZCompressedOutput(QMediaPlayer* player, QAudioOutput* output, QObject* parent)
    : QObject(parent)
    , m_player(player)
    , m_output(output)
{ }

void ZCompressedOutput::bindControls(ZPlayerControls* controls)
{
    const bool on = playerSettings().value(QStringLiteral("reduceLoudSounds"), false).toBool();
    controls->setReduceLoudSounds(on);
    apply(on);
    connect(controls, &ZPlayerControls::reduceLoudSoundsToggled, this, [this](bool state) {
        playerSettings().setValue(QStringLiteral("reduceLoudSounds"), state);
        apply(state);
    });
}

void ZCompressedOutput::apply(bool on)
{
    m_reduce = on;
}
