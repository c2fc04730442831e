/*
 * Shows the names of path variables that lack a value here and sends the user's answers to the
 * shared ZPathVariables registry. The constructor lays the window out around buildRows(), which
 * fills m_rows, m_usageLabels and m_separators; the other methods work from those lists, so it has
 * to run before the height is computed and the colours are applied. Save and Defer both end in
 * mergeVariables(), then the optional suppression, then the dialog result. They differ in the
 * values sent and in accept() against reject().
 */
#include "ZPathVariablesScanDialog.h"

#include "ZIconUtils.h"
#include "ZPathVariables.h"
#include "ZPrompt.h"
#include "ZTheme.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixels. Two variables give min(240, 380) + 20 = 260; four give min(480, 380) + 20 = 400, and
// from there on the list scrolls.
constexpr int HeightPerVariable = 120;
constexpr int MaxListHeight = 380;
constexpr int ListHeightExtra = 20;
constexpr int ShownItemNames = 3;

// Item titles come from item files, archives and the agent: they are shown
// as text, never interpreted as markup.
QString escapedJoined(const QStringList& names)
{
    // Each name is escaped before joining, since the result goes into a rich text label.
    QStringList escaped;
    escaped.reserve(names.size());
    for (const QString& name : names)
        escaped.append(name.toHtmlEscaped());
    return escaped.join(QStringLiteral(", "));
}

// Light text on the dark theme, dark text on the light one, at the same
// strength.
QString textColour(bool dark, int alpha)
{
    return dark ? QStringLiteral("rgba(255,255,255,%1)").arg(alpha) : QStringLiteral("rgba(0,0,0,%1)").arg(alpha);
}

} // namespace

ZPathVariablesScanDialog::ZPathVariablesScanDialog(const QMap<QString, QStringList>& usage, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Undefined Path Variables"));
    setMinimumWidth(500);

    auto* layout = new QVBoxLayout(this);
    m_intro = new QLabel(QStringLiteral("This environment uses path variables not defined on this device.\n"
                                        "Items using them will do nothing until defined."),
        this);
    m_intro->setObjectName(QStringLiteral("introLabel"));
    m_intro->setWordWrap(true);
    layout->addWidget(m_intro);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("variablesScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // Created without a parent: setWidget() below hands it to the scroll area, which then owns it.
    auto* content = new QWidget;
    m_content = new QVBoxLayout(content);
    m_content->setSpacing(12);
    m_content->setContentsMargins(0, 0, 8, 0);
    buildRows(usage);
    m_content->addStretch();
    m_scroll->setWidget(content);
    // Reads m_rows, so it must stay after buildRows(). Minimum and maximum get the same value,
    // which fixes the height.
    const int height = std::min(HeightPerVariable * int(m_rows.size()), MaxListHeight) + ListHeightExtra;
    m_scroll->setMinimumHeight(height);
    m_scroll->setMaximumHeight(height);
    layout->addWidget(m_scroll);

    auto* bottom = new QHBoxLayout;
    m_dontAsk = new QCheckBox(QStringLiteral("Don't ask again for these variables"), this);
    bottom->addWidget(m_dontAsk);
    bottom->addStretch();
    auto* deferButton = new QPushButton(QStringLiteral("Defer"), this);
    auto* saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setDefault(true);
    bottom->addWidget(deferButton);
    bottom->addWidget(saveButton);
    layout->addLayout(bottom);

    // The signal connected below reports only later changes, so the first colouring is done by
    // hand, once the labels and lines exist.
    applyThemeColours(ZTheme::isDark());

    connect(saveButton, &QPushButton::clicked, this, &ZPathVariablesScanDialog::saveAndAccept);
    connect(deferButton, &QPushButton::clicked, this, &ZPathVariablesScanDialog::defer);
    connect(ZTheme::notifier(), &ZThemeNotifier::themeChanged, this, &ZPathVariablesScanDialog::applyThemeColours);
}

void ZPathVariablesScanDialog::buildRows(const QMap<QString, QStringList>& usage)
{
    QWidget* content = m_content->parentWidget();
    // QMap iterates in key order, so the rows come out sorted by variable name.
    for (auto it = usage.cbegin(); it != usage.cend(); ++it) {
        const QString& name = it.key();
        const QStringList& items = it.value();

        auto* title = new QLabel(QStringLiteral("<b>${%1}</b>").arg(name.toHtmlEscaped()), content);
        title->setTextFormat(Qt::RichText);
        m_content->addWidget(title);

        auto* used = new QLabel(content);
        used->setTextFormat(Qt::RichText);
        used->setWordWrap(true);
        if (items.size() <= ShownItemNames) {
            used->setText(QStringLiteral("Used by: ") + escapedJoined(items));
        } else {
            // The two-argument arg() fills both places in one pass, so a title that itself
            // contains "%2" is left alone. Five items show three titles and "+2 more".
            used->setText(
                QStringLiteral("Used by: %1  <i>+%2 more</i>")
                    .arg(escapedJoined(items.mid(0, ShownItemNames)), QString::number(items.size() - ShownItemNames)));
            // Tool tips may be read as rich text; the conversion escapes the titles and turns the
            // newlines into line breaks.
            used->setToolTip(Qt::convertFromPlainText(items.join(QLatin1Char('\n')), Qt::WhiteSpaceNormal));
        }
        m_content->addWidget(used);
        m_usageLabels.append(used);

        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* edit = new QLineEdit(content);
        edit->setPlaceholderText(QStringLiteral("Path on this device…"));
        QToolButton* browse = ZIconUtils::iconBtn(
            QStringLiteral("folder_open"), QString(), QStringLiteral("Browse…"), false, 22, QString());
        row->addWidget(edit);
        row->addWidget(browse);
        m_content->addLayout(row);
        // With the edit as context object, the connection ends when the edit is destroyed, so the
        // captured pointer is not used after that.
        connect(browse, &QToolButton::clicked, edit, [this, edit] { browseFor(edit); });

        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        m_content->addWidget(line);
        m_separators.append(line);

        // Keeps the raw name, not the escaped one, because this is what goes to the registry.
        m_rows.append({name, edit});
    }
}

void ZPathVariablesScanDialog::applyThemeColours(bool dark)
{
    m_intro->setStyleSheet(QStringLiteral("color: %1; padding-bottom: 4px;").arg(textColour(dark, 180)));
    for (QLabel* label : std::as_const(m_usageLabels))
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(textColour(dark, 140)));
    for (QFrame* line : std::as_const(m_separators))
        line->setStyleSheet(QStringLiteral("color: %1;").arg(textColour(dark, 30)));
}

void ZPathVariablesScanDialog::browseFor(QLineEdit* edit)
{
    const QString folder = ZPrompt::existingDirectory(this, QStringLiteral("Select Path"), QString());
    // An empty result leaves the typed text as it was.
    if (!folder.isEmpty())
        edit->setText(QDir::toNativeSeparators(folder));
}

void ZPathVariablesScanDialog::suppressListedIfAsked()
{
    // An unticked box changes nothing: suppression set earlier is not lifted here.
    if (!m_dontAsk->isChecked())
        return;
    for (const VariableRow& row : std::as_const(m_rows))
        ZPathVariables::instance()->setSuppressed(row.name, true);
}

void ZPathVariablesScanDialog::saveAndAccept()
{
    ZPathVariables::VariableList list;
    // Rows left blank are sent too, with an empty value.
    for (const VariableRow& row : std::as_const(m_rows))
        list.append({row.name, row.edit->text().trimmed()});
    ZPathVariables::instance()->mergeVariables(list);
    suppressListedIfAsked();
    accept();
}

// Registers the names so the user finds them in the variables window later;
// whatever was typed is not stored.
void ZPathVariablesScanDialog::defer()
{
    ZPathVariables::VariableList list;
    for (const VariableRow& row : std::as_const(m_rows))
        list.append({row.name, QString()});
    ZPathVariables::instance()->mergeVariables(list);
    suppressListedIfAsked();
    // The caller sees a rejected dialog although the names were merged. Escape reaches reject()
    // directly and so skips both the merge and the suppression.
    reject();
}
