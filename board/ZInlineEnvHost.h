#pragma once

#include <QPixmap>

#include <functional>

class ZGraphicsItem;

// Shows a linked environment inside the item graphic of an environment item.
// Until inline environments are built, no graphic is one: the host never
// holds children and is never flat. A value member of its graphic; GUI
// thread only.
class ZInlineEnvHost
{
public:
    explicit ZInlineEnvHost(ZGraphicsItem* owner);

    bool isInlineEnv() const { return false; }
    // Removes the inline children; there are none yet.
    void clear();
    // Switches between live children and one flat picture; calls `done`
    // (when given) once the switch is complete.
    void setFlatMode(bool flat, std::function<void()> done);
    // Loads the linked environment's children; calls `done` (when given).
    void load(std::function<void()> done);

    // The host shows `flatPixmap` instead of live children.
    bool flat = false;
    QPixmap flatPixmap;

    ZGraphicsItem* owner() const { return m_owner; }

private:
    ZGraphicsItem* m_owner; // not owned
};
