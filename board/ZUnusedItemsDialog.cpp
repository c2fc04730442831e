/*
 * Builds a list of checkable rows from item names, with buttons that check or clear all of them,
 * and reports which rows are checked. Nothing is deleted here: the buttons only accept or reject
 * the dialog, and the caller asks for the checked names afterwards. The rows' check states are the
 * one record of the choice, shared by the buttons and the query.
 */
#include "ZUnusedItemsDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int MinimumWidth = 420;

} // namespace

ZUnusedItemsDialog::ZUnusedItemsDialog(const QStringList& names, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Remove Unused Items"));
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);

    auto* label = new QLabel(
        QStringLiteral(
            "These items are not in any environment.\nCheck the ones you want to delete, then click Remove."),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);

    m_list = new QListWidget(this);
    for (const QString& name : names) {
        // Passing the list as parent appends the row, so the rows keep the order of `names`.
        auto* row = new QListWidgetItem(name + QStringLiteral(".itm"), m_list);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(Qt::Checked);
        // The bare name travels with the row, so a row shown as "lamp.itm" gives back "lamp"
        // without cutting the suffix off the text.
        row->setData(Qt::UserRole, name);
    }
    layout->addWidget(m_list);

    auto* selection = new QHBoxLayout;
    m_selectAll = new QPushButton(QStringLiteral("Select All"), this);
    m_selectNone = new QPushButton(QStringLiteral("Select None"), this);
    selection->addWidget(m_selectAll);
    selection->addWidget(m_selectNone);
    selection->addStretch();
    layout->addLayout(selection);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_removeChecked = new QPushButton(QStringLiteral("Remove Checked"), this);
    m_removeChecked->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_removeChecked);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_selectAll, &QPushButton::clicked, this, [this] { setAllChecked(true); });
    connect(m_selectNone, &QPushButton::clicked, this, [this] { setAllChecked(false); });
    connect(m_removeChecked, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ZUnusedItemsDialog::setAllChecked(bool checked)
{
    for (int i = 0; i < m_list->count(); ++i)
        m_list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Reads the check states as they stand, whether the dialog was accepted or cancelled, so the
// caller has to look at the dialog's result first.
QStringList ZUnusedItemsDialog::checkedNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* row = m_list->item(i);
        if (row->checkState() == Qt::Checked)
            names.append(row->data(Qt::UserRole).toString());
    }
    return names;
}
