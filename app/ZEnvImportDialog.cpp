/*
 * Turns an import plan into a form and the user's answers back into plain values. The constructor
 * filters the plan twice, into library clashes and into sender variables worth offering, and
 * leaves out a section whose list is empty. The combo and check boxes it builds are kept in two
 * hashes, by archive path and by variable name. choices() and takeTheirs() read those live
 * widgets, so they have to be called while the dialog still exists. Nothing is imported or stored
 * here.
 */
#include "ZEnvImportDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int RowHeight = 34;
constexpr int MaxClashHeight = 320;

} // namespace

ZEnvImportDialog::ZEnvImportDialog(
    const ZEnvArchive::ImportPlan& plan, const QSet<QString>& openInWindow, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Import Environment"));
    setMinimumWidth(560);
    auto* layout = new QVBoxLayout(this);

    QList<ZEnvArchive::ImportEntry> clashes;
    // New entries and identical ones raise no question and get no row, so choices() has no key for
    // them and its reader must expect that.
    for (const ZEnvArchive::ImportEntry& entry : plan.entries) {
        if (entry.exists && !entry.identical)
            clashes.append(entry);
    }
    if (!clashes.isEmpty()) {
        auto* intro = new QLabel(QStringLiteral("These files are already in your library with different contents. "
                                                "Nothing of yours is replaced unless you choose Replace."),
            this);
        intro->setWordWrap(true);
        layout->addWidget(intro);

        auto* rows = new QWidget;
        auto* grid = new QGridLayout(rows);
        grid->setHorizontalSpacing(12);
        grid->setColumnStretch(1, 1);
        for (int i = 0; i < clashes.size(); ++i) {
            const ZEnvArchive::ImportEntry& entry = clashes[i];
            auto* kind = new QLabel(ZEnvArchive::kindLabel(entry.kind), rows);
            kind->setEnabled(false);
            auto* name = new QLabel(entry.name, rows);
            name->setTextInteractionFlags(Qt::TextSelectableByMouse);
            auto* box = new QComboBox(rows);
            // The choice travels as item data, not as an index: a row has two or three items, and
            // choices() and setAll() look at the data.
            box->addItem(QStringLiteral("Keep both (import as a copy)"), int(ZEnvArchive::KeepBoth));
            box->addItem(QStringLiteral("Use mine"), int(ZEnvArchive::KeepMine));
            // An entry open in a window gets no Replace item, so neither the user nor setAll() can
            // select it there.
            if (openInWindow.contains(entry.archivePath))
                box->setToolTip(QStringLiteral("Open in a window — close it to replace it."));
            else
                box->addItem(QStringLiteral("Replace mine"), int(ZEnvArchive::ReplaceMine));
            // Keep both is the start value, so accepting the dialog untouched replaces nothing.
            box->setCurrentIndex(0);
            grid->addWidget(kind, i, 0);
            grid->addWidget(name, i, 1);
            grid->addWidget(box, i, 2);
            m_choiceBoxes.insert(entry.archivePath, box);
        }
        m_clashArea = new QScrollArea(this);
        m_clashArea->setWidget(rows);
        m_clashArea->setWidgetResizable(true);
        m_clashArea->setFrameShape(QFrame::NoFrame);
        // Three rows get up to 34 * 3 + 12 = 114 pixels; ten would need 352 and are capped at 320,
        // after which the list scrolls.
        m_clashArea->setMaximumHeight(std::min<int>(RowHeight * clashes.size() + 12, MaxClashHeight));
        layout->addWidget(m_clashArea);

        auto* allRow = new QHBoxLayout;
        allRow->addWidget(new QLabel(QStringLiteral("For all:"), this));
        const QList<std::pair<QString, ZEnvArchive::Choice>> buttons = {
            {QStringLiteral("Keep both"), ZEnvArchive::KeepBoth},
            {QStringLiteral("Use mine"), ZEnvArchive::KeepMine},
            {QStringLiteral("Replace"), ZEnvArchive::ReplaceMine},
        };
        for (const auto& [text, choice] : buttons) {
            auto* button = new QPushButton(text, this);
            // Push buttons in a dialog are auto-default; without this, Enter could press one of
            // these instead of Import.
            button->setAutoDefault(false);
            // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
            const ZEnvArchive::Choice chosen = choice;
            connect(button, &QPushButton::clicked, this, [this, chosen] { setAll(chosen); });
            allRow->addWidget(button);
        }
        allRow->addStretch();
        layout->addLayout(allRow);
    }

    QList<ZEnvArchive::SharedVariable> offered;
    for (const ZEnvArchive::SharedVariable& variable : plan.sharedVariables) {
        // An empty sender value offers nothing to take, and an equal one would change nothing.
        if (!variable.theirValue.isEmpty() && variable.theirValue != variable.yourValue)
            offered.append(variable);
    }
    if (!offered.isEmpty()) {
        if (!clashes.isEmpty()) {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            layout->addWidget(line);
        }
        auto* intro = new QLabel(QStringLiteral("The sender shared the paths their items use. Tick the ones that also "
                                                "work on this computer (a shared network folder, for example)."),
            this);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        for (const ZEnvArchive::SharedVariable& variable : offered) {
            // Both arguments go in with one arg() call, so a percent sequence inside the name is
            // not taken for a place marker.
            auto* box = new QCheckBox(QStringLiteral("${%1} = %2").arg(variable.name, variable.theirValue), this);
            // Ticked at first only where this computer has no value; a value already set is given
            // up only by an explicit tick.
            box->setChecked(variable.yourValue.isEmpty());
            layout->addWidget(box);
            auto* yours = new QLabel(variable.yourValue.isEmpty() ? QStringLiteral("Not set on this computer")
                                                                  : QStringLiteral("Yours: %1").arg(variable.yourValue),
                this);
            yours->setEnabled(false);
            yours->setContentsMargins(24, 0, 0, 4);
            layout->addWidget(yours);
            m_variableBoxes.insert(variable.name, box);
        }
    }

    layout->addSpacing(8);
    auto* buttonBox = new QDialogButtonBox(this);
    QPushButton* import = buttonBox->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    import->setDefault(true);
    buttonBox->addButton(QDialogButtonBox::Cancel);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttonBox);
}

QHash<QString, ZEnvArchive::Choice> ZEnvImportDialog::choices() const
{
    QHash<QString, ZEnvArchive::Choice> result;
    for (auto it = m_choiceBoxes.cbegin(); it != m_choiceBoxes.cend(); ++it)
        result.insert(it.key(), ZEnvArchive::Choice(it.value()->currentData().toInt()));
    return result;
}

QSet<QString> ZEnvImportDialog::takeTheirs() const
{
    QSet<QString> names;
    for (auto it = m_variableBoxes.cbegin(); it != m_variableBoxes.cend(); ++it) {
        if (it.value()->isChecked())
            names.insert(it.key());
    }
    return names;
}

// findData() gives -1 for a row without the choice, and that row keeps what it had: Replace leaves
// an open entry on Keep both or Use mine.
void ZEnvImportDialog::setAll(ZEnvArchive::Choice choice)
{
    for (QComboBox* box : std::as_const(m_choiceBoxes)) {
        const int index = box->findData(int(choice));
        if (index >= 0)
            box->setCurrentIndex(index);
    }
}
