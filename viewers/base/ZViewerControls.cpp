/*
 * Builds the buttons and the contents dock for the document viewer windows. The close button is an
 * icon button given a second style sheet, and the dock starts hidden, so the caller decides when
 * it appears.
 */
#include "ZViewerControls.h"

#include "ZIconUtils.h"
#include "ZViewerCommons.h"

#include <QDockWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTreeView>

QPushButton* viewerIconButton(const QString& icon, const QString& tip, QWidget* parent, int side, int iconSide)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setFixedSize(side, side);
    button->setIcon(ZIconUtils::loadSvgIcon(icon, Qt::white));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setToolTip(tip);
    button->setStyleSheet(flatButtonStyleSheet());
    return button;
}

QString viewerCloseButtonStyleSheet()
{
    // The hover colour 32,164,243 is written out, not taken from ZViewerCommons, so a change of
    // accent there must be repeated here.
    return QStringLiteral("QPushButton { border: none; border-radius: 4px; background: transparent; }"
                          "QPushButton:hover { background: rgba(32,164,243,200); }"
                          "QPushButton:pressed { background: rgba(20,120,200,255); }");
}

QPushButton* viewerCloseButton(const QString& tip, QWidget* parent)
{
    QPushButton* button = viewerIconButton(QStringLiteral("close"), tip, parent);
    // Replaces the flat sheet viewerIconButton has just set, so it has to come after that call.
    button->setStyleSheet(viewerCloseButtonStyleSheet());
    return button;
}

QDockWidget* addViewerContentsDock(QMainWindow* window, const QString& title, QTreeView* tree)
{
    auto* dock = new QDockWidget(title, window);
    dock->setFeatures(
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    tree->setHeaderHidden(true);
    tree->setAnimated(true);
    tree->setIndentation(16);
    dock->setWidget(tree);
    window->addDockWidget(Qt::LeftDockWidgetArea, dock);
    // Already placed in the left area, so a later show() is enough to bring it up.
    dock->hide();
    return dock;
}
