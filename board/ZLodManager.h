#pragma once

#include <QImage>

class ZGraphicsItem;

// The level of detail of one item graphic: which picture tier it shows for
// the zoom. For now it only remembers the picture the graphic shows and at
// which width; choosing and loading sharper or coarser tiers comes with the
// level-of-detail scaling. A value member of its graphic; GUI thread only.
class ZLodManager
{
public:
    explicit ZLodManager(ZGraphicsItem* owner);

    // The graphic shows a new display pixmap made from `source`, `shownWidth` wide.
    void reset(const QImage& source, int shownWidth);
    // The zoom changed; no tier choice yet.
    void update(double zoom);
    // Load the detail for the current zoom at once; no tier choice yet.
    void flush();
    // No result reaches the graphic afterwards.
    void cancel();

    const QImage& source() const { return m_source; }
    int shownWidth() const { return m_shownWidth; }

    ZGraphicsItem* owner() const { return m_owner; }

private:
    ZGraphicsItem* m_owner; // not owned
    QImage m_source;
    int m_shownWidth = 0;
};
