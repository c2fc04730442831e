/*
 * Batches selection changes on the board's scene so that listeners hear of them at most once. The
 * outermost SelectionStep blocks the scene's signals and records the selection; its end restores
 * them and emits selectionChanged if the selected set differs. changeSelection runs its edits
 * inside such a step, so it can also be called within a wider one.
 */
#include "ZEnvironmentView.h"
#include "ZGraphicsItem.h"

#include <QGraphicsScene>
#include <QSet>

#include <algorithm>
#include <utility>

namespace {

bool sameSelection(const QList<QGraphicsItem*>& a, const QList<QGraphicsItem*>& b)
{
    if (a.size() != b.size())
        return false;
    // Equal sizes and no duplicates in either list make this one-way check enough; order is
    // ignored and no item is dereferenced.
    const QSet<QGraphicsItem*> before(a.cbegin(), a.cend());
    return std::all_of(b.cbegin(), b.cend(), [&](QGraphicsItem* item) { return before.contains(item); });
}

} // namespace

ZEnvironmentView::SelectionStep::SelectionStep(ZEnvironmentView* board)
    : m_board(board)
{
    // Nested steps only count: a second one takes the count from 1 to 2 and leaves the recorded
    // state alone.
    if (!m_board || m_board->m_selectionSteps++ > 0)
        return;
    QGraphicsScene* scene = m_board->scene();
    m_board->m_selectionScene = scene;
    if (!scene)
        return;
    // The scene's other signals wait too: its repaint signal comes later,
    // from the event loop, and nothing else it sends is followed here.
    m_board->m_sceneSignalsWereBlocked = scene->blockSignals(true);
    if (!m_board->m_sceneSignalsWereBlocked)
        m_board->m_selectionBefore = scene->selectedItems();
}

ZEnvironmentView::SelectionStep::~SelectionStep()
{
    if (!m_board || --m_board->m_selectionSteps > 0)
        return;
    QGraphicsScene* scene = m_board->m_selectionScene;
    // Emptied before the emit below, since a slot may start a new step.
    const QList<QGraphicsItem*> before = std::exchange(m_board->m_selectionBefore, {});
    m_board->m_selectionScene = nullptr;
    if (!scene)
        return;
    // Must precede the emit, which a blocked scene would swallow.
    scene->blockSignals(m_board->m_sceneSignalsWereBlocked);
    if (m_board->m_sceneSignalsWereBlocked)
        return;
    if (!sameSelection(before, scene->selectedItems()))
        emit scene->selectionChanged();
}

void ZEnvironmentView::changeSelection(const QList<ZGraphicsItem*>& graphics, SelectionChange how)
{
    if (!scene())
        return;
    const SelectionStep step(this);
    if (how == SelectionChange::Replace) {
        const QSet<const QGraphicsItem*> wanted(graphics.cbegin(), graphics.cend());
        const QList<QGraphicsItem*> selected = scene()->selectedItems();
        for (QGraphicsItem* item : selected) {
            if (!wanted.contains(item))
                item->setSelected(false);
        }
    }
    for (ZGraphicsItem* graphic : graphics) {
        if (!graphic)
            continue;
        switch (how) {
        case SelectionChange::Replace:
        case SelectionChange::Add:
            graphic->setSelected(true);
            break;
        case SelectionChange::Remove:
            graphic->setSelected(false);
            break;
        case SelectionChange::Toggle:
            // An item listed twice ends as it began.
            graphic->setSelected(!graphic->isSelected());
            break;
        }
    }
}
