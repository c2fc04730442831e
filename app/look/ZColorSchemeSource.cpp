/*
 * Answers whether the application should look light or dark, from three layers: the application's
 * own request, then the desktop portal's setting, then the palette seen at construction. The
 * portal source reads the setting over D-Bus in its constructor and from then on follows it
 * through the SettingChanged slot, which emits colorSchemeChanged when the system's answer
 * differs. The fake source replaces the D-Bus part with a value set by hand.
 */
#include "ZColorSchemeSource.h"

#include "ZLogging.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

// ---------------------------------------------------------------------------

ZColorSchemeSource::ZColorSchemeSource(QObject* parent)
    : QObject(parent)
{ }

ZColorScheme ZColorSchemeSource::colorScheme() const
{
    return m_requested != ZColorScheme::Unknown ? m_requested : systemScheme();
}

// Emits nothing, so listeners of colorSchemeChanged do not hear of a new request.
void ZColorSchemeSource::setColorScheme(ZColorScheme requested)
{
    m_requested = requested;
}

// Sends the effective scheme: while Dark is requested, a desktop switch to Light still emits,
// carrying Dark.
void ZColorSchemeSource::notifySystemSchemeChanged()
{
    emit colorSchemeChanged(colorScheme());
}

// ---------------------------------------------------------------------------

namespace {
const char* portalService()
{
    return "org.freedesktop.portal.Desktop";
}
const char* portalPath()
{
    return "/org/freedesktop/portal/desktop";
}
const char* portalInterface()
{
    return "org.freedesktop.portal.Settings";
}
const char* appearanceNamespace()
{
    return "org.freedesktop.appearance";
}
const char* colorSchemeKey()
{
    return "color-scheme";
}

// Read wraps the value in one more variant than ReadOne; peel them all.
QVariant unwrapped(QVariant value)
{
    // A number inside two variants takes two passes; the bound ends the loop after four layers,
    // however deep the reply nests.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

// Leaves *out untouched and answers false when the unwrapped value does not convert to a number.
bool portalValue(const QVariant& wrapped, uint* out)
{
    const QVariant value = unwrapped(wrapped);
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (ok)
        *out = number;
    return ok;
}

// Text lightness 230 on window lightness 40 gives Dark; equal values give Light.
ZColorScheme schemeFromPalette(const QPalette& palette)
{
    return palette.color(QPalette::WindowText).lightness() > palette.color(QPalette::Window).lightness()
        ? ZColorScheme::Dark
        : ZColorScheme::Light;
}
} // namespace

ZPortalColorScheme::ZPortalColorScheme(QObject* parent)
    : ZPortalColorScheme(QDBusConnection::sessionBus(), parent)
{ }

ZPortalColorScheme::ZPortalColorScheme(const QDBusConnection& bus, QObject* parent)
    : ZColorSchemeSource(parent)
    , m_bus(bus)
    , m_palette(schemeFromPalette(QGuiApplication::palette()))
{
    if (!m_bus.isConnected()) {
        qCInfo(lcUI) << "colour scheme: no session bus, following the palette";
        return;
    }
    // QtDBus connects bus signals by slot signature only, and on Qt 6.4 only to
    // slots that take the whole message when an argument is a variant.
    if (!m_bus.connect(QString::fromLatin1(portalService()), QString::fromLatin1(portalPath()),
            QString::fromLatin1(portalInterface()), QStringLiteral("SettingChanged"), this,
            SLOT(onSettingChanged(QDBusMessage))))
        qCWarning(lcUI) << "colour scheme: cannot follow the portal's changes";

    // Read only after subscribing, so a change made between the two steps still arrives as a
    // signal.
    const QVariantList args{QString::fromLatin1(appearanceNamespace()), QString::fromLatin1(colorSchemeKey())};
    // ReadOne is the current method; portals older than version 2 only have Read.
    for (const char* method : {"ReadOne", "Read"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(portalService()),
            QString::fromLatin1(portalPath()), QString::fromLatin1(portalInterface()), QString::fromLatin1(method));
        call.setArguments(args);
        const QDBusMessage reply = m_bus.call(call, QDBus::Block, ReadTimeoutMs);
        uint value = 0;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
            && portalValue(reply.arguments().constFirst(), &value)) {
            m_portal = schemeFromPortalValue(value);
            return;
        }
        // Only an unknown method, or a reply without a usable number, leads on to Read. A timeout
        // is an error reply too and ends here, so the blocking wait is not paid twice.
        if (reply.type() == QDBusMessage::ErrorMessage
            && reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
            qCInfo(lcUI) << "colour scheme: portal not readable, following the palette:" << reply.errorName();
            return;
        }
    }
}

ZColorScheme ZPortalColorScheme::systemScheme() const
{
    return m_portal != ZColorScheme::Unknown ? m_portal : m_palette;
}

ZColorScheme ZPortalColorScheme::schemeFromPortalValue(uint value)
{
    switch (value) {
    case 1:
        return ZColorScheme::Dark;
    case 2:
        return ZColorScheme::Light;
    default:
        return ZColorScheme::Unknown;
    }
}

void ZPortalColorScheme::onSettingChanged(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // The signal also reports the portal's other settings, which are passed over here.
    if (args.size() != 3 || args.at(0).toString() != QLatin1String(appearanceNamespace())
        || args.at(1).toString() != QLatin1String(colorSchemeKey()))
        return;
    uint number = 0;
    if (!portalValue(args.at(2), &number))
        return;
    setPortalScheme(schemeFromPortalValue(number));
}

void ZPortalColorScheme::setPortalScheme(ZColorScheme scheme)
{
    // Compares resolved schemes, not portal values: with a Light palette, a portal change from
    // Light to Unknown leaves the answer at Light and emits nothing.
    const ZColorScheme before = systemScheme();
    m_portal = scheme;
    if (systemScheme() != before)
        notifySystemSchemeChanged();
}

// ---------------------------------------------------------------------------

ZFakeColorScheme::ZFakeColorScheme(ZColorScheme system, QObject* parent)
    : ZColorSchemeSource(parent)
    , m_system(system)
{ }

void ZFakeColorScheme::setSystemScheme(ZColorScheme scheme)
{
    m_system = scheme;
    notifySystemSchemeChanged();
}
