#include "ZPlacedGraphics.h"

void ZPlacedGraphics::add(const ZGraphicsItem* graphic, const QString& filename)
{
    if (m_names.contains(graphic))
        remove(graphic);
    m_names.insert(graphic, filename);
    ++m_counts[filename];
}

void ZPlacedGraphics::remove(const ZGraphicsItem* graphic)
{
    const auto found = m_names.constFind(graphic);
    if (found == m_names.cend())
        return;
    const QString filename = found.value();
    m_names.erase(found);
    auto count = m_counts.find(filename);
    if (count != m_counts.end() && --count.value() <= 0)
        m_counts.erase(count);
}
