/*
 * Edits the list of path variables in a table and writes it back only on Save. The table is the
 * working copy: each name item also carries its position in the added order and the name it was
 * opened with, so sorting can clear and rebuild the rows without losing either. A sort mode goes
 * from the combo box or a header click through setSortMode() to applySort(), while save() reads
 * the rows in added order whatever the display shows. Changes to names, rows or sorting end in
 * validateAll(), which updates the warning line.
 */
#include "ZPathVariablesDialog.h"

#include "ZIconUtils.h"
#include "ZPrompt.h"
#include "ZReadableColour.h"
#include "ZTheme.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RowHeight = 34;
// Both roles are stored on the name item in column 0. The first restores the added order, and the
// second lets save() tell a renamed variable from a new one.
constexpr int AddedIndexRole = Qt::UserRole;
constexpr int InitialNameRole = Qt::UserRole + 1;

QString sortModeKey()
{
    return QStringLiteral("pathVariables/sortMode");
}

// Names may be typed the way they are written in paths, as ${NAME}.
QString withoutReferenceBraces(const QString& text)
{
    // "${ROOT}" has 7 characters, so mid(2, 4) gives "ROOT". "${}" gives an empty string, which
    // later counts as a blank name.
    if (text.startsWith(QLatin1String("${")) && text.endsWith(QLatin1Char('}')) && text.size() >= 3)
        return text.mid(2, text.size() - 3);
    return text;
}

} // namespace

ZPathVariablesDialog::ZPathVariablesDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Variables"));
    setMinimumWidth(560);

    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    QToolButton* addButton
        = ZIconUtils::iconBtn(QStringLiteral("add"), QString(), QStringLiteral("Add variable"), false, 28, QString());
    addButton->setObjectName(QStringLiteral("addButton"));
    QToolButton* removeButton = ZIconUtils::iconBtn(
        QStringLiteral("remove_circle"), QString(), QStringLiteral("Remove selected"), false, 28, QString());
    removeButton->setObjectName(QStringLiteral("removeButton"));
    top->addWidget(addButton);
    top->addWidget(removeButton);
    top->addSpacing(12);
    top->addWidget(new QLabel(QStringLiteral("Sort:"), this));

    m_sortCombo = new QComboBox(this);
    m_sortCombo->setObjectName(QStringLiteral("sortCombo"));
    // Each entry carries its SortMode as item data, and that number is what gets stored and looked
    // up. "Order added" has to stay first, because the restoring code below takes position 0 as
    // the state needing no work.
    m_sortCombo->addItem(QStringLiteral("Order added"), int(ZPathVariables::OrderAdded));
    m_sortCombo->addItem(QStringLiteral("Name A→Z"), int(ZPathVariables::NameAscending));
    m_sortCombo->addItem(QStringLiteral("Name Z→A"), int(ZPathVariables::NameDescending));
    m_sortCombo->addItem(QStringLiteral("Value A→Z"), int(ZPathVariables::ValueAscending));
    m_sortCombo->addItem(QStringLiteral("Value Z→A"), int(ZPathVariables::ValueDescending));
    m_sortCombo->setToolTip(QStringLiteral("Sort the list (display only — saved order is unchanged)"));
    top->addWidget(m_sortCombo);
    top->addStretch();

    m_revealButton = new QPushButton(QStringLiteral("Reveal in Explorer"), this);
    m_revealButton->setObjectName(QStringLiteral("revealButton"));
    m_revealButton->setFlat(true);
    m_revealButton->setCursor(Qt::PointingHandCursor);
    // Called once by hand for the current theme; the connection at the end of the constructor
    // covers later switches.
    applyRevealStyle(ZTheme::isDark());
    top->addWidget(m_revealButton);
    layout->addLayout(top);

    m_table = new QTableWidget(0, 2, this);
    m_table->setObjectName(QStringLiteral("variablesTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Variable"), QStringLiteral("Value")});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->setAlternatingRowColors(true);
    layout->addWidget(m_table);

    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("warningLabel"));
    // The warning's amber, darkened where it would not read on the window
    // colour (on the light theme), again after a theme switch.
    const auto amber = [warning = m_warning] {
        const QColor ground = QApplication::palette().color(QPalette::Window);
        const QColor shown = ZReadableColour::readableOn(QColor(0xE8, 0xA0, 0x00), ground);
        warning->setStyleSheet(QStringLiteral("color: %1;").arg(shown.name()));
    };
    amber();
    // The label is the context object, so the connection ends with it and the lambda's captured
    // pointer is not used afterwards.
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, m_warning, amber);
    m_warning->setWordWrap(true);
    m_warning->hide();
    layout->addWidget(m_warning);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setDefault(true);
    bottom->addWidget(cancelButton);
    bottom->addWidget(saveButton);
    layout->addLayout(bottom);

    // Filled before itemChanged is connected, so the rows are not validated one by one while they
    // are added; populate() validates once at the end.
    populate();

    // Restoring the stored order happens before the combo box is connected,
    // so opening the dialog never writes the setting.
    const int stored = QSettings().value(sortModeKey(), 0).toInt();
    const int position = m_sortCombo->findData(stored);
    // findData() returns -1 for a stored number that matches no entry, and 0 is the order already
    // shown. In both cases the table stays as populate() left it.
    if (position > 0) {
        m_sortCombo->setCurrentIndex(position);
        // The combo box is not connected yet, so changing its index sorts nothing and the mode has
        // to be applied by hand.
        setSortMode(ZPathVariables::SortMode(stored));
    }

    connect(m_sortCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        const int mode = m_sortCombo->itemData(index).toInt();
        QSettings().setValue(sortModeKey(), mode);
        setSortMode(ZPathVariables::SortMode(mode));
    });
    connect(m_table->horizontalHeader(), &QHeaderView::sectionClicked, this, &ZPathVariablesDialog::cycleSortForColumn);
    connect(addButton, &QToolButton::clicked, this, &ZPathVariablesDialog::addNewRow);
    connect(removeButton, &QToolButton::clicked, this, &ZPathVariablesDialog::removeSelected);
    connect(m_revealButton, &QPushButton::clicked, this, &ZPathVariablesDialog::revealJson);
    connect(saveButton, &QPushButton::clicked, this, &ZPathVariablesDialog::save);
    connect(cancelButton, &QPushButton::clicked, this, &ZPathVariablesDialog::reject);
    connect(m_table, &QTableWidget::itemChanged, this, &ZPathVariablesDialog::validateAll);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, &ZPathVariablesDialog::applyRevealStyle);
}

void ZPathVariablesDialog::applyRevealStyle(bool dark)
{
    m_revealButton->setStyleSheet(QStringLiteral("color: %1; text-decoration: underline;")
                                      .arg(dark ? QStringLiteral("#6cb4ee") : QStringLiteral("#0b57d0")));
}

void ZPathVariablesDialog::populate()
{
    // The name is passed twice, as the text to edit and as the initial name, and the counter
    // records the position in the stored list.
    for (const ZPathVariables::Variable& var : ZPathVariables::instance()->variables())
        addRow({var.first, var.second, var.first, m_nextAddedIndex++});
    validateAll();
}

// Appends one table row for both stored and new variables, and for rows rebuilt by a sort. The
// name is an ordinary table item, while the value lives in a line edit inside a cell widget, so
// column 1 has no item to read.
void ZPathVariablesDialog::addRow(const Row& row)
{
    const int r = m_table->rowCount();
    m_table->insertRow(r);
    m_table->setRowHeight(r, RowHeight);

    auto* nameItem = new QTableWidgetItem(row.name);
    nameItem->setToolTip(QStringLiteral("Uppercase letters, digits, underscore. Must start with a letter."));
    nameItem->setData(AddedIndexRole, row.addedIndex);
    nameItem->setData(InitialNameRole, row.initialName);
    m_table->setItem(r, 0, nameItem);

    auto* cell = new QWidget;
    auto* cellLayout = new QHBoxLayout(cell);
    cellLayout->setContentsMargins(2, 0, 2, 0);
    cellLayout->setSpacing(2);
    auto* edit = new QLineEdit(row.value, cell);
    edit->setFrame(false);
    edit->setPlaceholderText(QStringLiteral("Value or path…"));
    QToolButton* browse = ZIconUtils::iconBtn(
        QStringLiteral("folder_open"), QString(), QStringLiteral("Browse…"), false, 22, QString());
    cellLayout->addWidget(edit);
    cellLayout->addWidget(browse);
    // The line edit is the context object, so the connection goes when a sort or a removal
    // destroys the row.
    connect(browse, &QToolButton::clicked, edit, [this, edit] { browseForPath(edit); });
    // The table takes ownership of the cell and deletes it with its row.
    m_table->setCellWidget(r, 1, cell);
}

void ZPathVariablesDialog::addNewRow()
{
    const int added = m_nextAddedIndex++;
    // The empty initial name marks a variable that was not there at opening, so save() records no
    // rename for it.
    addRow({QString(), QString(), QString(), added});
    // The table lays the new row out only once control is back in the event
    // loop; look the row up again then, in case the table was rebuilt since.
    QTimer::singleShot(0, this, [this, added] {
        for (int r = 0; r < m_table->rowCount(); ++r) {
            QTableWidgetItem* item = m_table->item(r, 0);
            // The added index finds the row wherever a sort has put it. If the row was removed in
            // the meantime, nothing matches and no editor opens.
            if (item && item->data(AddedIndexRole).toInt() == added) {
                m_table->scrollToBottom();
                m_table->setCurrentCell(r, 0);
                m_table->editItem(item);
                return;
            }
        }
    });
}

void ZPathVariablesDialog::removeSelected()
{
    // A selected row can yield an index for each of its columns; the set reduces them to one entry
    // per row.
    QSet<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    QList<int> ordered(rows.cbegin(), rows.cend());
    // Removed from the bottom up, because each removal shifts the rows below it. For rows 1 and 3,
    // taking out 1 first would turn 3 into 2 and the wrong row would go.
    std::sort(ordered.begin(), ordered.end(), std::greater<int>());
    for (int r : ordered)
        m_table->removeRow(r);
    // Removing rows does not emit itemChanged, and the row numbers in the warning may have
    // shifted.
    validateAll();
}

// Records the mode, points the header arrow at the matching column and direction, or hides it for
// the added order, and then rebuilds the rows. It does not touch the combo box or the stored
// setting.
void ZPathVariablesDialog::setSortMode(ZPathVariables::SortMode mode)
{
    m_sortMode = mode;
    QHeaderView* header = m_table->horizontalHeader();
    switch (mode) {
    case ZPathVariables::NameAscending:
    case ZPathVariables::NameDescending:
        header->setSortIndicatorShown(true);
        header->setSortIndicator(0, mode == ZPathVariables::NameAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        break;
    case ZPathVariables::ValueAscending:
    case ZPathVariables::ValueDescending:
        header->setSortIndicatorShown(true);
        header->setSortIndicator(1, mode == ZPathVariables::ValueAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
        break;
    default:
        header->setSortIndicatorShown(false);
        break;
    }
    applySort();
}

// Repeated clicks on one header go from ascending to descending to the added order and round
// again. A click on the other column starts there with ascending: from Value Z→A, a click on
// Variable gives Name A→Z.
void ZPathVariablesDialog::cycleSortForColumn(int column)
{
    ZPathVariables::SortMode next;
    if (column == 0)
        next = m_sortMode == ZPathVariables::NameAscending ? ZPathVariables::NameDescending
            : m_sortMode == ZPathVariables::NameDescending ? ZPathVariables::OrderAdded
                                                           : ZPathVariables::NameAscending;
    else
        next = m_sortMode == ZPathVariables::ValueAscending ? ZPathVariables::ValueDescending
            : m_sortMode == ZPathVariables::ValueDescending ? ZPathVariables::OrderAdded
                                                            : ZPathVariables::ValueAscending;
    // The combo box stores and applies the mode.
    m_sortCombo->setCurrentIndex(m_sortCombo->findData(int(next)));
}

void ZPathVariablesDialog::applySort()
{
    // Copied out before the table is cleared, since setRowCount(0) destroys the items and line
    // edits holding what the user typed.
    const QList<Row> rows = rowsInAddedOrder();
    ZPathVariables::VariableList pairs;
    pairs.reserve(rows.size());
    for (const Row& row : rows)
        pairs.append({row.name, row.value});
    // The result is a list of positions in rows. With names B, A, C and ascending order it is 1,
    // 0, 2, and the table then shows A, B, C.
    const QList<int> order = ZPathVariables::sortedOrder(pairs, m_sortMode);

    {
        // Keeps the table from emitting itemChanged for each rebuilt row, which would run
        // validateAll() on a half-filled table. The single call after the block makes up for it.
        const QSignalBlocker blocker(m_table);
        m_table->setRowCount(0);
        for (int i : order)
            addRow(rows.at(i));
    }
    validateAll();
}

QLineEdit* ZPathVariablesDialog::valueEditAt(int row) const
{
    QWidget* cell = m_table->cellWidget(row, 1);
    return cell ? cell->findChild<QLineEdit*>() : nullptr;
}

// Reads the table back into plain rows, independent of the display order. Both applySort() and
// save() start from it, so sorting by name and then returning to "Order added" gives the original
// order again.
QList<ZPathVariablesDialog::Row> ZPathVariablesDialog::rowsInAddedOrder() const
{
    QList<Row> rows;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem* item = m_table->item(r, 0);
        if (!item)
            continue;
        const QLineEdit* edit = valueEditAt(r);
        rows.append({item->text(), edit ? edit->text() : QString(), item->data(InitialNameRole).toString(),
            item->data(AddedIndexRole).toInt()});
    }
    // Sorting by the index stored on each item undoes the display sort. Indexes left unused by
    // removed rows do no harm, as only their order counts.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.addedIndex < b.addedIndex; });
    return rows;
}

void ZPathVariablesDialog::validateAll()
{
    QStringList messages;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QTableWidgetItem* item = m_table->item(r, 0);
        // Checked without the reference braces, so "${ROOT}" is judged as "ROOT", the same way
        // save() strips them.
        const QString name = withoutReferenceBraces(item ? item->text() : QString());
        // A blank name is not reported: it is normal for a row just added, and save() skips rows
        // whose name ends up empty.
        if (!name.isEmpty() && !ZPathVariables::isValidName(name))
            messages.append(
                QStringLiteral("Row %1: \"%2\" is not a valid variable name").arg(QString::number(r + 1), name));
    }
    if (messages.isEmpty()) {
        m_warning->hide();
        return;
    }
    m_warning->setText(QStringLiteral("⚠ ") + messages.join(QStringLiteral("  ·  ")));
    m_warning->show();
}

void ZPathVariablesDialog::browseForPath(QLineEdit* edit)
{
    const QString folder = ZPrompt::existingDirectory(this, QStringLiteral("Select Path"), QString());
    // An empty result means no folder was chosen, and the text already in the field stays.
    // Otherwise the path takes the platform's separators, so on Windows "C:/Data" becomes
    // "C:\Data".
    if (!folder.isEmpty())
        edit->setText(QDir::toNativeSeparators(folder));
}

void ZPathVariablesDialog::revealJson()
{
    // Opens the folder that holds the file, not the file itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(ZPathVariables::filePath()).absolutePath()));
}

void ZPathVariablesDialog::save()
{
    // Starts afresh so that the renames describe this save alone.
    m_renames.clear();
    ZPathVariables::VariableList list;
    // Read in added order, so the sort chosen for display does not reach the saved list.
    for (const Row& row : rowsInAddedOrder()) {
        const QString name = ZPathVariables::normalize(withoutReferenceBraces(row.name));
        if (name.isEmpty())
            continue;
        list.append({name, row.value.trimmed()});
        // The comparison uses the cleaned name, so writing ROOT as "${ROOT}" is no rename, while
        // changing it to BASE records the pair ROOT, BASE. Rows that were removed or left blank
        // record nothing.
        if (!row.initialName.isEmpty() && row.initialName != name)
            m_renames.append({row.initialName, name});
    }
    ZPathVariables::instance()->setVariables(list);
    // Comes last, so the variables are set and the renames complete by the time the dialog reports
    // that it was accepted.
    accept();
}
