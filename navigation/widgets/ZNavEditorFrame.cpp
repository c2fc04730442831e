#include "ZNavEditorFrame.h"

#include "ZIconUtils.h"
#include "ZPrompt.h"
#include "ZTheme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace {

constexpr int ButtonSide = 28;

} // namespace

ZNavEditorFrame::ZNavEditorFrame(const QString& title, const QString& listHeading, const QString& noun, QWidget* parent)
    : QDialog(parent)
{
    // The editor is opened anew each time; closing it releases it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);

    m_namePanel = new QWidget(this);
    m_nameList = new QListWidget(m_namePanel);
    m_nameList->setAlternatingRowColors(true);
    m_nameList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_nameList->installEventFilter(this);
    guardRenames(m_nameList);
    m_addName = smallButton(QStringLiteral("add"), QStringLiteral("Add"), QStringLiteral("Add ") + noun);
    m_removeName
        = smallButton(QStringLiteral("remove_circle"), QStringLiteral("\u2212"), QStringLiteral("Remove ") + noun);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_addName);
    buttons->addWidget(m_removeName);
    buttons->addStretch();
    layOutEntries(m_namePanel, listHeading, m_nameList, nullptr, buttons);

    m_save = new QPushButton(ZIconUtils::loadSvgIcon(QStringLiteral("save")), QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_nameList, &QListWidget::itemChanged, this, &ZNavEditorFrame::onRowChanged);
    connect(m_save, &QPushButton::clicked, this, [this] { commit(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ZNavEditorFrame::layOutFrame(QWidget* right, int rightStretch)
{
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_namePanel);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, rightStretch);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(m_save);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);
}

void ZNavEditorFrame::showFrame(const std::function<void()>& afterShown)
{
    setWindowModality(Qt::ApplicationModal);
    ZTheme::applyToWindow(this);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, [this] { ZTheme::applyToWindow(this); });
    show();
    QTimer::singleShot(0, this, [this, afterShown] {
        ZTheme::applyToWindow(this);
        if (afterShown)
            afterShown();
    });
}

QString ZNavEditorFrame::rowId(const QListWidgetItem* row)
{
    const QStringList data = row ? row->data(Qt::UserRole).toStringList() : QStringList();
    return data.isEmpty() ? QString() : data.first();
}

QString ZNavEditorFrame::currentRowId() const
{
    return rowId(m_nameList->currentItem());
}

QListWidgetItem* ZNavEditorFrame::listRow(QListWidget* list, const QString& id, const QString& name)
{
    auto* row = new QListWidgetItem(name, list);
    row->setData(Qt::UserRole, QStringList{id, name});
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    return row;
}

void ZNavEditorFrame::insertRow(
    const QString& baseName, bool rename, const std::function<void(const QString& id, const QString& name)>& made)
{
    // The rows show the working copy's names.
    QSet<QString> takenNames;
    for (int i = 0; i < m_nameList->count(); ++i)
        takenNames.insert(m_nameList->item(i)->text());
    QString candidate = baseName;
    for (int n = 1; takenNames.contains(candidate); ++n)
        candidate = baseName + QString::number(n);
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QListWidgetItem* row = listRow(m_nameList, id, candidate);
    made(id, candidate);
    m_nameList->setCurrentItem(row);
    if (rename)
        m_nameList->editItem(row);
}

bool ZNavEditorFrame::removeCurrentRow(const QString& question, const std::function<void(const QString& id)>& drop)
{
    QListWidgetItem* row = m_nameList->currentItem();
    if (!row)
        return false;
    if (ZPrompt::question(this, QString(), question, ZPrompt::Buttons(ZPrompt::Yes | ZPrompt::No), ZPrompt::No)
        != ZPrompt::Yes)
        return false;
    drop(rowId(row));
    delete m_nameList->takeItem(m_nameList->row(row));
    return true;
}

void ZNavEditorFrame::onRowChanged(QListWidgetItem* row)
{
    if (!row)
        return;
    const QStringList data = row->data(Qt::UserRole).toStringList();
    const QString id = data.value(0);
    if (id.isEmpty() || row->text() == data.value(1))
        return;
    row->setData(Qt::UserRole, QStringList{id, row->text()});
    emit rowRenamed(id, row->text());
}

bool ZNavEditorFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        auto* list = qobject_cast<QListWidget*>(watched);
        if (list && list->currentItem()) {
            list->editItem(list->currentItem());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ZNavEditorFrame::keyPressEvent(QKeyEvent* event)
{
    // The name editor of a list row lets Return through once it has taken
    // it; as the default button's press it would save before the new name
    // is written.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const QWidget* focus = QApplication::focusWidget();
        for (const QListWidget* list : std::as_const(m_renameLists)) {
            if (focus && list->isAncestorOf(focus)) {
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

QLabel* ZNavEditorFrame::heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setWeight(QFont::Bold);
    label->setFont(font);
    return label;
}

QVBoxLayout* ZNavEditorFrame::layOutEntries(
    QWidget* panel, const QString& title, QWidget* view, ZNavStyleBar* bar, QLayout* buttons)
{
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(heading(title, panel));
    layout->addWidget(view, 1);
    if (bar)
        layout->addWidget(bar);
    layout->addLayout(buttons);
    return layout;
}

void ZNavEditorFrame::bindStyleBar(ZNavStyleBar* bar, const ZNavStyleScope& scope)
{
    connect(bar, &ZNavStyleBar::fieldChanged, this, [bar, scope](ZNavStyleBar::Field field) {
        const std::optional<ZNavStyleBar::Styles> styles = scope.styles();
        if (!styles)
            return;
        const QList<QString> ids = scope.chosen();
        bar->applyField(field, ids, *styles, scope.font());
        scope.repaint(ids);
    });
    connect(bar, &ZNavStyleBar::applyAllRequested, this, [bar, scope] {
        const std::optional<ZNavStyleBar::Styles> styles = scope.styles();
        if (!styles)
            return;
        const QList<QString> ids = scope.all();
        bar->applyWhole(ids, *styles);
        scope.repaint(ids);
    });
    connect(bar, &ZNavStyleBar::resetRequested, this, [scope] {
        const std::optional<ZNavStyleBar::Styles> styles = scope.styles();
        if (!styles)
            return;
        const QList<QString> ids = scope.chosen();
        ZNavStyleBar::clear(ids, *styles);
        scope.repaint(ids);
        scope.refresh();
    });
}

QToolButton* ZNavEditorFrame::smallButton(const QString& icon, const QString& text, const QString& tip)
{
    return ZIconUtils::iconBtn(icon, text, tip, false, ButtonSide);
}
