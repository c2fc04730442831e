// Shows the DataTag editor, a value list being edited, the value-type
// panel's number page, the item settings form, the palette and the sidebar
// in the light and the dark theme, and saves each as a PNG file.
// Usage: editors_preview [output folder] (default /tmp/zelmor-editors).
#include "ZDataRoot.h"
#include "ZDatatagEditorMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPreviewProgram.h"
#include "ZRibbonColorPalette.h"
#include "ZRibbonSidebar.h"
#include "ZTheme.h"
#include "ZTreeModelMime.h"
#include "ZTreeView.h"
#include "ZValueTypeList.h"
#include "ZValueTypeWidget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Takes five pictures per theme, ten in all, with the theme's name in each file name. Each block
// builds its widgets anew and destroys them at its end, so none is carried over into the other
// theme. A failed save does not stop the rest, but turns the exit code to 1.
int main(int argc, char** argv)
{
    // Declared before the application object, so it is destroyed after it.
    ZTest::PreviewProgram preview;
    QApplication app(argc, argv);
    const QString out = preview.start(argc, argv, QStringLiteral("/tmp/zelmor-editors"));

    bool ok = true;
    for (const bool dark : {false, true}) {
        // Set before any widget of this round is built, so that they all start out in the right
        // theme.
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            ZDatatagEditorMainWindow window;
            window.resize(1400, 780);
            window.show();
            window.treeview->expandAll();
            window.treeview->setCurrentIndex(window.treeview->proxyModel()->index(0, 1));
            // `&=` still calls the function when `ok` is already false, so later pictures are
            // taken after a failure; `ok && ...` would skip them.
            ok &= ZTest::savePreview(
                &window, out + QStringLiteral("/editor-standard-") + theme + QStringLiteral(".png"));

            // A value list being edited: the flag list open, a row in its editor.
            ZValueTypeWidget* panel = window.valueTypeWidget;
            panel->value_comboBox->setCurrentIndex(3);
            ZValueTypeList* list = panel->valueStr_listView;
            list->open(libraryFolder(QStringLiteral("dtg")).filePath(QStringLiteral("standard_flagged.dtl")));
            list->setFocus();
            list->selectionModel()->select(list->proxyModel()->index(1, 0), QItemSelectionModel::ClearAndSelect);
            list->setCurrentIndex(list->proxyModel()->index(2, 0));
            list->insertRow();
            // Opens the editor on whichever row is current after the insertion, so the index is
            // asked for again instead of being kept from before.
            list->edit(list->currentIndex());
            // Gives the view time to put up its line edit before it is looked for. Should none be
            // found, the picture is taken without the text.
            ZTest::settlePreview();
            if (auto* editor = list->findChild<QLineEdit*>())
                editor->setText(QStringLiteral("Needs a second look"));
            // Taken while the line edit is still open, so the typed text is shown but has not been
            // committed to the list.
            ok &= ZTest::savePreview(
                &window, out + QStringLiteral("/editor-value-list-") + theme + QStringLiteral(".png"));

            panel->value_comboBox->setCurrentIndex(4);
            ok &= ZTest::savePreview(
                panel, out + QStringLiteral("/value-type-number-") + theme + QStringLiteral(".png"));
            // Drops the modified mark that the edits above may have left, before the window is
            // destroyed at the end of the block.
            window.setWindowModified(false);
        }
        {
            QWidget host;
            auto* layout = new QHBoxLayout(&host);
            auto* form = new ZNewItemSettingsWidget;
            // The form is created without a parent. Adding it to the host's layout makes the host
            // its parent, which then deletes it.
            layout->addWidget(form);
            form->itemTargetType_comboBox->setCurrentIndex(2);
            form->itemTargetPath_lineEdit->setText(QStringLiteral("/home/me/Music/concert.flac"));
            // One minute thirty, a value other than zero so that the field visibly holds
            // something.
            form->startTime_timeEdit->setTime(QTime(0, 1, 30));
            host.resize(700, 860);
            host.show();
            ok &= ZTest::savePreview(&host, out + QStringLiteral("/item-settings-") + theme + QStringLiteral(".png"));
        }
        {
            QWidget strip;
            auto* layout = new QHBoxLayout(&strip);
            auto* palette = new ZRibbonColorPalette;
            // The two buttons are members of the palette but are laid out beside it, so they are
            // added on their own.
            layout->addWidget(palette->fgButton);
            layout->addWidget(palette->bgButton);
            layout->addWidget(palette);
            QList<QColor> colours = ZRibbonColorPalette::defaultPalette();
            // Alpha 90 of 255 is about 35 % opacity, which shows how a translucent colour is drawn
            // among the defaults. Index 17 needs a palette of at least 18 colours.
            colours[17] = QColor(255, 0, 0, 90);
            palette->setCustomColors(colours);
            auto* sidebar = new ZRibbonSidebar;
            sidebar->setKeepInMemoryVisible(true);
            layout->addWidget(sidebar);
            strip.show();
            ok &= ZTest::savePreview(
                &strip, out + QStringLiteral("/palette-sidebar-") + theme + QStringLiteral(".png"));
        }
    }
    return ok ? 0 : 1;
}
