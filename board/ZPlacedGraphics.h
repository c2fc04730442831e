#pragma once

#include <QHash>
#include <QString>

class ZGraphicsItem;

// Which item graphics a board's scene holds and how many of them show each
// item file, kept up to date by the graphics themselves as they enter and
// leave the scene, so the board answers "is any copy left?" without walking
// the scene. The board owns it through a shared pointer; graphics hold a weak
// one, so a graphic that outlives its board does nothing. GUI thread only.
class ZPlacedGraphics
{
public:
    void add(const ZGraphicsItem* graphic, const QString& filename);
    // Nothing for a graphic that is not held.
    void remove(const ZGraphicsItem* graphic);
    bool contains(const ZGraphicsItem* graphic) const { return m_names.contains(graphic); }
    // Graphics of the scene that show `filename`.
    int count(const QString& filename) const { return m_counts.value(filename); }

private:
    QHash<const ZGraphicsItem*, QString> m_names;
    QHash<QString, int> m_counts;
};
