/*
 * Builds a modal list with one ticked box per missing name and turns the button pressed into two
 * answers for the caller: whether to save, and which names to drop. Both remove buttons accept the
 * dialog and set the save flag, while ignoring rejects it and leaves the flag false. The boxes and
 * the names are parallel lists that the constructor fills together, so an index means the same
 * entry in both.
 */
#include "ZMissingItemsDialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int MinimumWidth = 480;
constexpr int ListMaximumHeight = 240;
} // namespace

ZMissingItemsDialog::ZMissingItemsDialog(const QStringList& missing, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Missing Item Files"));
    setMinimumWidth(MinimumWidth);
    auto* layout = new QVBoxLayout(this);

    auto* intro = new QLabel(tr("%n item file(s) could not be found and will not appear in the environment. Remove "
                                "them to update the environment file and prevent this message on next load.",
                                 nullptr, int(missing.size())),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(ListMaximumHeight);
    // Has no parent yet: the scroll area takes ownership in setWidget(), which needs the layout to
    // be in place by then.
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(4, 4, 4, 4);
    listLayout->setSpacing(2);
    for (const QString& name : missing) {
        // Names come from the environment file: shown as they are, no mnemonics.
        QString text = name + QStringLiteral(".itm");
        auto* box = new QCheckBox(text.replace(QLatin1Char('&'), QStringLiteral("&&")), list);
        box->setChecked(true);
        listLayout->addWidget(box);
        m_boxes.append(box);
        // The bare name is kept apart from the label, whose suffix and doubled ampersands must not
        // reach checkedNames(): "A&B" is labelled "A&&B.itm" but returned as "A&B".
        m_names.append(name);
    }
    listLayout->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    m_removeChecked = new QPushButton(tr("Remove Checked from Environment"), this);
    m_removeAll = new QPushButton(tr("Remove All from Environment"), this);
    m_ignoreAll = new QPushButton(tr("Ignore All"), this);
    buttons->addWidget(m_removeChecked);
    buttons->addWidget(m_removeAll);
    buttons->addStretch();
    buttons->addWidget(m_ignoreAll);
    layout->addLayout(buttons);

    connect(m_removeChecked, &QPushButton::clicked, this, &ZMissingItemsDialog::removeChecked);
    connect(m_removeAll, &QPushButton::clicked, this, &ZMissingItemsDialog::removeAll);
    connect(m_ignoreAll, &QPushButton::clicked, this, &QDialog::reject);
}

QStringList ZMissingItemsDialog::checkedNames() const
{
    QStringList names;
    for (qsizetype i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes.at(i)->isChecked())
            names.append(m_names.at(i));
    }
    return names;
}

// With no box ticked there is nothing to remove, so the dialog closes as accepted but
// saveRequested() stays false.
void ZMissingItemsDialog::removeChecked()
{
    m_save = std::any_of(m_boxes.cbegin(), m_boxes.cend(), [](const QCheckBox* box) { return box->isChecked(); });
    accept();
}

void ZMissingItemsDialog::removeAll()
{
    // Ticked again first, since checkedNames() reads the boxes and would otherwise omit those the
    // user had cleared.
    for (QCheckBox* box : std::as_const(m_boxes))
        box->setChecked(true);
    m_save = true;
    accept();
}
