#pragma once

#include "ZNavStyleBar.h"

#include <QDialog>
#include <QFont>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QVBoxLayout;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QToolButton;

// The frame both navigation editors share: on the left a list of named
// entries (playlists, routes) renamed in place, with "Add" and "−" under it;
// beside it the editor's own panel; "Save", the default button, and
// "Cancel" at the bottom right. "Save" runs the editor's commit, "Cancel"
// hands back nothing. F2 renames the current row of any list the frame
// watches, and Return in a list's name editor never presses "Save".
// Application-modal, deleted when closed. GUI thread only.
// What an editor's style bar styles: the maps of the entry shown (none
// when nothing is shown), the ids its edits go to and every id of the
// entry, how changed rows are shown again, the rows' own font, and what to
// refresh after a reset.
struct ZNavStyleScope
{
    std::function<std::optional<ZNavStyleBar::Styles>()> styles;
    std::function<QList<QString>()> chosen;
    std::function<QList<QString>()> all;
    std::function<void(const QList<QString>&)> repaint;
    std::function<QFont()> font;
    std::function<void()> refresh;
};

// The scope's maps and ids from the working copy `entries`: the entry of
// `current()`, and its `order` as every id.
template <typename Entry>
ZNavStyleScope navStyleScope(
    QHash<QString, Entry>& entries, std::function<QString()> current, QList<QString> Entry::*order)
{
    ZNavStyleScope scope;
    scope.styles = [&entries, current]() -> std::optional<ZNavStyleBar::Styles> {
        const QString id = current();
        const auto entry = entries.find(id);
        if (id.isEmpty() || entry == entries.end())
            return std::nullopt;
        return ZNavEditOps::stylesOf(*entry);
    };
    scope.all = [&entries, current, order] { return entries.value(current()).*order; };
    return scope;
}

class ZNavEditorFrame : public QDialog
{
    Q_OBJECT

public:
    // Each row of the name list carries {id, name} under Qt::UserRole.
    static QString rowId(const QListWidgetItem* row);
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // `noun` names an entry in the buttons' tips ("playlist", "route").
    ZNavEditorFrame(const QString& title, const QString& listHeading, const QString& noun, QWidget* parent);

    // Puts the name list's panel and `right` (`rightStretch` times as wide)
    // side by side above the buttons.
    void layOutFrame(QWidget* right, int rightStretch);
    // Shows the frame application-modal in the current theme; `afterShown`
    // runs once the window is laid out.
    void showFrame(const std::function<void()>& afterShown = {});
    // Hands the working copy back ("Save"); the frame then closes.
    virtual void commit() = 0;

    QString currentRowId() const;
    // A renamable row of `list` carrying {id, name}.
    static QListWidgetItem* listRow(QListWidget* list, const QString& id, const QString& name);
    // A new row named `baseName`, or with the first number after it that no
    // row has: `made` enters it in the working copy, then the row is made
    // current and (when `rename`) opened for its new name.
    void insertRow(
        const QString& baseName, bool rename, const std::function<void(const QString& id, const QString& name)>& made);
    // Once the user agrees to `question`, `drop` takes the current row's
    // entry out of the working copy and the row goes; whether it went.
    bool removeCurrentRow(const QString& question, const std::function<void(const QString& id)>& drop);
    // Lists whose name editor keeps Return from "Save" (the name list is one).
    void guardRenames(QListWidget* list) { m_renameLists.append(list); }

    void keyPressEvent(QKeyEvent* event) override;

    // A bold section heading and a small tool button, for the editors' panels.
    static QLabel* heading(const QString& text, QWidget* parent);
    static QToolButton* smallButton(const QString& icon, const QString& text, const QString& tip);
    // A panel of the frame: `title`, then `view` taking the room, the style
    // bar (if any) and `buttons`; more may be added to the layout it returns.
    static QVBoxLayout* layOutEntries(
        QWidget* panel, const QString& title, QWidget* view, ZNavStyleBar* bar, QLayout* buttons);
    // Writes the style bar's edits, "apply to all" and reset into `scope`.
    void bindStyleBar(ZNavStyleBar* bar, const ZNavStyleScope& scope);

signals:
    // The user renamed the row of `id` to `name`.
    void rowRenamed(const QString& id, const QString& name);

protected:
    QWidget* m_namePanel = nullptr;
    QListWidget* m_nameList = nullptr;
    QToolButton* m_addName = nullptr;
    QToolButton* m_removeName = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;

private:
    void onRowChanged(QListWidgetItem* row);

    QList<QListWidget*> m_renameLists;
};
