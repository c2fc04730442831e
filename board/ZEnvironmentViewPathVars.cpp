// Path variables on the board: the scan after an open, the warning badges,
// renames of variables in the items, and the navigation list choice.
#include "ZEnvironmentView.h"

#include "ZBoardNavigation.h"
#include "ZGraphicsItem.h"
#include "ZItem.h"
#include "ZLogging.h"
#include "ZPathVariables.h"
#include "ZPathVariablesScanDialog.h"

#include <QGraphicsScene>
#include <QMap>

namespace {

// Every item graphic of the scene, board items and inline children alike,
// from the top of the stacking order down.
QList<ZGraphicsItem*> sceneGraphics(const ZEnvironmentView* board)
{
    return board->scene() ? board->placedGraphics()->allGraphicsTopmostFirst() : QList<ZGraphicsItem*>();
}

// Only a text with a reference can name a variable without value; most
// targets have none, and looking for one is far cheaper than resolving.
bool namesVariable(const QString& text)
{
    return text.contains(QLatin1String("${"));
}

} // namespace

void ZEnvironmentView::checkPathVariables()
{
    ZPathVariables* variables = ZPathVariables::instance();
    QMap<QString, QStringList> usage;
    // Runs once per open over every graphic: the title is read only for an
    // item that names a variable.
    for (const ZGraphicsItem* graphic : sceneGraphics(this)) {
        if (!graphic->item())
            continue;
        QString title;
        for (const QString& text : graphic->pathVarFields()) {
            if (!namesVariable(text))
                continue;
            for (const QString& name : variables->undefinedIn(text)) {
                if (variables->isSuppressed(name))
                    continue;
                if (title.isNull())
                    title = itemTitleValue(*graphic->item());
                usage[name].append(title);
            }
        }
    }
    for (QStringList& titles : usage)
        titles.removeDuplicates();

    updatePathVarBadges();
    if (usage.isEmpty())
        return;
    ZPathVariablesScanDialog dialog(usage, window());
    dialog.exec();
    updatePathVarBadges();
}

void ZEnvironmentView::updatePathVarBadges()
{
    const ZPathVariables* variables = ZPathVariables::instance();
    for (ZGraphicsItem* graphic : sceneGraphics(this)) {
        bool warning = false;
        for (const QString& text : graphic->pathVarFields()) {
            if (namesVariable(text) && variables->hasUndefined(text)) {
                warning = true;
                break;
            }
        }
        // A graphic whose badge stays as it is is not drawn again.
        if (graphic->pathVarWarning() != warning)
            graphic->setPathVarWarning(warning);
    }
}

void ZEnvironmentView::applyVariableRenames(const QList<std::pair<QString, QString>>& renames)
{
    if (renames.isEmpty() || !scene())
        return;
    int updated = 0;
    for (ZGraphicsItem* graphic : sceneGraphics(this)) {
        if (graphic->applyVariableRenames(renames))
            ++updated;
    }
    if (updated < 1)
        return;
    window()->setWindowModified(true);
    updatePathVarBadges();
    qCInfo(lcEnv).noquote() << "applyVariableRenames: updated" << updated << "item(s)";
}

void ZEnvironmentView::onNavTabChanged(int tab)
{
    if (tab == 0 || tab == 1)
        m_navTab = tab;
    if (!m_navigationManager)
        return;
    if (m_navTab == 1) {
        const auto playlist = m_navigationManager->playlists().constFind(m_navigationManager->currentPlaylistId());
        if (playlist != m_navigationManager->playlists().constEnd())
            showContextPill(playlist->playlistName);
    } else {
        const auto route = m_navigationManager->waypoints().constFind(m_navigationManager->currentRouteId());
        if (route != m_navigationManager->waypoints().constEnd())
            showContextPill(route->routeName);
    }
}
