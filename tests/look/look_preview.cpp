// Renders themed icon buttons, type tiles and the progress dialog in the
// light and the dark theme to PNG files, to look at them as a user would.
// Usage: look_preview [output folder] (default /tmp/zelmor-look).
#include "ZApplicationFonts.h"
#include "ZColorSchemeSource.h"
#include "ZIconUtils.h"
#include "ZProgressDialog.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardPaths>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Returns a widget without a parent, which the caller must delete; the children belong to it
// through the layouts. main grabs the same panel in both themes, so the icons have to follow a
// theme change made after they were built.
QWidget* buttonPanel()
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* tabs = new QTabBar;
    tabs->addTab(QStringLiteral("Item Settings"));
    tabs->addTab(QStringLiteral("DataTag"));
    layout->addWidget(tabs);

    auto* group = new QGroupBox(QStringLiteral("Ribbon"));
    auto* row = new QHBoxLayout(group);
    const char* names[] = {"undo", "redo", "format_bold", "format_italic", "format_align_left", "folder_open", "save",
        "play", "steam", "dark_mode"};
    for (const char* name : names)
        row->addWidget(ZIconUtils::iconBtn(QLatin1String(name), QString(), QLatin1String(name), true, 28));
    QToolButton* checked
        = ZIconUtils::iconBtn(QStringLiteral("format_underlined"), QString(), QStringLiteral("checked"), true, 28);
    // Qt ignores setChecked on a button that isn't checkable.
    checked->setChecked(true);
    row->addWidget(checked);
    row->addWidget(ZIconUtils::iconBtn(
        QStringLiteral("note_add"), QString(), QStringLiteral("badge"), false, 28, QStringLiteral("link")));
    row->addWidget(ZIconUtils::iconBtn(
        QStringLiteral("no_such_icon"), QStringLiteral("Add"), QStringLiteral("text fallback"), false, 28));
    QToolButton* disabled = ZIconUtils::iconBtn(QStringLiteral("delete"), QString(), QString(), false, 28);
    // Shows how the icon is drawn in its disabled state.
    disabled->setEnabled(false);
    row->addWidget(disabled);
    layout->addWidget(group);

    auto* tiles = new QHBoxLayout;
    for (const char* type : {"media (audio/video)", "document/e-book", "3d model", "item search", "website/webvideo"}) {
        auto* tile = new QLabel;
        // Fits the icon into a 64x64 box without distorting it, so one that isn't square comes out
        // smaller in one direction.
        tile->setPixmap(ZIconUtils::zelmorTypeIcon(QLatin1String(type), QString())
                            .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        tiles->addWidget(tile);
    }
    layout->addLayout(tiles);
    auto* check = new QCheckBox(QStringLiteral("Disabled check box"));
    check->setEnabled(false);
    layout->addWidget(check);
    auto* font = new QLabel(QStringLiteral("Raleway 20 — Inter — Open Sans — Roboto Slab"));
    // Qt silently substitutes another family when this one is unknown, so the fonts must be
    // registered before the panel is rendered.
    font->setFont(QFont(QStringLiteral("Raleway"), 20));
    layout->addWidget(font);
    return panel;
}

bool save(QWidget* widget, const QString& path)
{
    // The widget is never shown, so nothing else has given it a size that fits its contents.
    // grab() then renders it without a window on screen.
    widget->adjustSize();
    const bool ok = widget->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first. A value
    // set by the user wins; an empty one counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true); // keep the theme settings out of the user's
    QApplication app(argc, argv);
    // A QSettings made without arguments finds its storage by these two names, so they are set
    // before the first theme call.
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/zelmor-look");
    // Creates missing parent folders too and accepts an existing one. If it fails, the saves below
    // report it.
    QDir().mkpath(out);

    ZApplicationFonts::registerAll();
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    QWidget* panel = buttonPanel();
    bool ok = true;
    for (const bool dark : {false, true}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The &= still runs every save after a failure, so one bad file doesn't keep the others
        // from being written, yet the exit code becomes 1.
        ok &= save(panel, out + QStringLiteral("/buttons-") + theme + QStringLiteral(".png"));
        // Unlike the panel, the dialog is built anew after each theme switch. A value of 40 out of
        // 100 leaves both the filled and the empty part of the bar to see.
        ZProgressDialog dialog(QStringLiteral("Importing canvas..."), QStringLiteral("Stop"), 0, 100, nullptr);
        dialog.setValue(40);
        ok &= save(&dialog, out + QStringLiteral("/progress-") + theme + QStringLiteral(".png"));
    }
    // The panel has no parent to delete it, and widgets must be gone before the QApplication is.
    delete panel;
    return ok ? 0 : 1;
}
