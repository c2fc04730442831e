#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusMessage;

// Light or dark as the desktop or the application asks for it; Unknown is
// "no preference".
enum class ZColorScheme { Unknown, Light, Dark };

// The system's colour scheme with the application's own request on top, the
// part of a colour-scheme API that Qt 6.4 does not have. GUI thread only.
class ZColorSchemeSource : public QObject
{
    Q_OBJECT

public:
    explicit ZColorSchemeSource(QObject* parent = nullptr);

    // The requested scheme while one is requested, else the system's.
    ZColorScheme colorScheme() const;
    // Light or Dark makes colorScheme() answer that; Unknown follows the
    // system again. Never changes the desktop's own setting.
    void setColorScheme(ZColorScheme requested);
    ZColorScheme requestedScheme() const { return m_requested; }

    // What the desktop prefers now.
    virtual ZColorScheme systemScheme() const = 0;

signals:
    // The desktop's preference changed; carries colorScheme() after the change.
    void colorSchemeChanged(ZColorScheme scheme);

protected:
    // Subclasses call this when the desktop's preference changed.
    void notifySystemSchemeChanged();

private:
    ZColorScheme m_requested = ZColorScheme::Unknown;
};

// The desktop portal's "color-scheme" setting (org.freedesktop.appearance,
// read through org.freedesktop.portal.Settings, followed through its
// SettingChanged signal). Without a portal, or when it states no preference,
// the palette the application started with decides: dark when its window text
// is lighter than its window.
class ZPortalColorScheme : public ZColorSchemeSource
{
    Q_OBJECT

public:
    // Reads the setting once, waiting at most ReadTimeoutMs for the portal.
    explicit ZPortalColorScheme(QObject* parent = nullptr);
    ZPortalColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

    ZColorScheme systemScheme() const override;

    // The portal's value: 1 prefers dark, 2 prefers light, anything else none.
    static ZColorScheme schemeFromPortalValue(uint value);

    static constexpr int ReadTimeoutMs = 1000;

private slots:
    // SettingChanged(namespace, key, value) of the portal.
    void onSettingChanged(const QDBusMessage& message);

private:
    void setPortalScheme(ZColorScheme scheme);

    QDBusConnection m_bus;
    ZColorScheme m_portal = ZColorScheme::Unknown;
    ZColorScheme m_palette = ZColorScheme::Light;
};

// A system scheme that tests set by hand.
class ZFakeColorScheme : public ZColorSchemeSource
{
    Q_OBJECT

public:
    explicit ZFakeColorScheme(ZColorScheme system = ZColorScheme::Light, QObject* parent = nullptr);

    ZColorScheme systemScheme() const override { return m_system; }
    // Emits colorSchemeChanged, as the desktop does, even when unchanged.
    void setSystemScheme(ZColorScheme scheme);

private:
    ZColorScheme m_system;
};
