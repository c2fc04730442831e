// A finished run's results in the dock: the summary in the transcript, the
// settings it changed, and the follow-up chips after a quick action.

#include "ZAgentPanel.h"
#include "ZAgentPanelResults.h"
#include "ZLlmClient.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>

QString ZAgentPanel::buildResultHtml(const QJsonArray& results) const
{
    return agentResultHtml(results);
}

QString ZAgentPanel::resultText(const QJsonArray& results)
{
    return agentResultText(results);
}

QString ZAgentPanel::buildResultText(const QJsonArray& results) const
{
    return agentResultText(results);
}

void ZAgentPanel::appendResultSummary(const QJsonArray& results)
{
    appendAgentHtml(buildResultHtml(results));
}

// The results only say which keys changed; the value sent with the signal is read from QSettings
// at this point, so the new value must already be stored there. A key that occurs twice in the
// results is announced twice.
void ZAgentPanel::notifySettingResults(const QJsonArray& results)
{
    const QStringList keys = changedSettingKeys(results);
    if (keys.isEmpty())
        return;
    QSettings settings;
    for (const QString& key : keys)
        emit settingChanged(key, settings.value(key));
}

void ZAgentPanel::appendPostRunChips(const QJsonArray& results)
{
    const ZFollowUpChipPlan plan = followUpChipPlan(results, llmClient ? llmClient->tier() : 0);
    if (!plan.show)
        return;
    // One row at most is tracked, so chips left from an earlier run go before new ones are built.
    // A row that was released by a click is no longer held here and survives.
    if (followUpChips)
        delete followUpChips.data();

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("What next?"), row);
    label->setStyleSheet(QStringLiteral("color: palette(placeholder-text); font-size: 11px;"));
    layout->addWidget(label);

    const auto addChip = [row, layout](const QString& text) {
        auto* chip = new QPushButton(text, row);
        chip->setFixedHeight(22);
        chip->setStyleSheet(QStringLiteral("font-size:11px;"));
        layout->addWidget(chip);
        return chip;
    };
    // A chip that sends a request releases its row, which stays in the chat.
    const auto sendFrom = [this, row](QPushButton* chip, const QString& prompt) {
        connect(chip, &QPushButton::clicked, this, [this, row, chip, prompt] {
            // The row is released before the prompt is sent. Otherwise a later
            // appendPostRunChips() would delete it, together with the button whose click may still
            // be in progress.
            if (followUpChips == row)
                followUpChips = nullptr;
            // A released row is no longer switched by setInputEnabled(), so the used chip stays
            // disabled and cannot send its prompt twice.
            chip->setEnabled(false);
            input->setPlainText(prompt);
            sendPrompt();
        });
    };
    if (plan.findImages)
        sendFrom(addChip(QStringLiteral("Find images")), QStringLiteral("find images for items without one"));
    if (plan.optimizeNotes) {
        QPushButton* chip = addChip(QStringLiteral("Optimize notes"));
        chip->setEnabled(plan.optimizeEnabled);
        if (!plan.optimizeEnabled)
            chip->setToolTip(QStringLiteral("Requires Cloud AI — configure an API key in Preferences."));
        // The handler is connected even when the chip is disabled, since a disabled button emits
        // no clicked signal.
        sendFrom(chip, QStringLiteral("optimize notes for the selected item"));
    }
    QPushButton* done = addChip(QStringLiteral("Done"));
    connect(done, &QPushButton::clicked, this, [this, row] {
        if (followUpChips == row)
            followUpChips = nullptr;
        // The row is hidden and not deleted, because the clicked signal of its own child button is
        // still being delivered here.
        row->hide();
    });
    layout->addStretch();

    insertCard(row);
    // From here on setInputEnabled() switches the chips together with the input, and the next plan
    // that shows a row replaces this one.
    followUpChips = row;
}
