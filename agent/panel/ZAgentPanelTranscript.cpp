// The conversation view: every entry is one HTML paragraph at the end of the
// transcript. Text from the user or a model is always escaped; only the
// panel's own markup goes in as HTML.

#include "ZAgentHtml.h"
#include "ZAgentPanel.h"
#include "ZAgentShrinkableButton.h"

#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The body goes in as HTML unchanged, so callers must escape any foreign text first.
QString entry(const QString& body)
{
    return QStringLiteral("<div class='msg'>") + body + QStringLiteral("</div>");
}

QString agentHeader()
{
    return QStringLiteral("<span class='bot'>Agent</span><br>");
}

} // namespace

void ZAgentPanel::appendUserMessage(const QString& text)
{
    transcript->append(entry(QStringLiteral("<span class='you'>You</span><br>") + htmlEscape(text)));
    scrollChatToBottom();
}

// A non-empty source adds a second, dimmer line under the message.
void ZAgentPanel::appendAgentMessage(const QString& text, const QString& source)
{
    QString body = agentHeader() + htmlEscape(text);
    if (!source.isEmpty())
        body += QStringLiteral("<br><span class='docs'>→ ") + htmlEscape(source) + QStringLiteral("</span>");
    transcript->append(entry(body));
    scrollChatToBottom();
}

void ZAgentPanel::appendErrorMessage(const QString& text)
{
    transcript->append(
        entry(QStringLiteral("<span class='err'>Error: ") + htmlEscape(text) + QStringLiteral("</span>")));
    scrollChatToBottom();
}

void ZAgentPanel::appendSourceMessage(const QString& sender, const QString& text)
{
    transcript->append(entry(
        QStringLiteral("<span class='you'>") + htmlEscape(sender) + QStringLiteral("</span><br>") + htmlEscape(text)));
    scrollChatToBottom();
}

// Unlike the other append methods, this one does not escape its argument; the caller must pass
// finished HTML.
void ZAgentPanel::appendAgentHtml(const QString& html)
{
    transcript->append(entry(agentHeader() + html));
    scrollChatToBottom();
}

void ZAgentPanel::appendThinkingIndicator()
{
    // Only one indicator at a time: a second one would leave the first
    // behind when the position is overwritten.
    removeThinkingIndicator();
    // The character count includes the final paragraph separator, so one less is the end of the
    // present text. In an empty document that is 1 - 1 = 0. Taken before the append, it also
    // covers the paragraph break that the indicator adds.
    thinkingPosition = transcript->document()->characterCount() - 1;
    transcript->append(entry(QStringLiteral("<span class='bot'>Agent</span> <span class='dim'>Thinking…</span>")));
    scrollChatToBottom();
}

void ZAgentPanel::removeThinkingIndicator()
{
    // A negative position means that no indicator is shown, which makes repeated calls harmless.
    if (thinkingPosition < 0)
        return;
    QTextCursor cursor(transcript->document());
    // The stored position is limited to the current end, in case the document has become shorter
    // since.
    cursor.setPosition(qMin(thinkingPosition, transcript->document()->characterCount() - 1));
    // Everything from the stored position to the end is removed, so the indicator must go before
    // another entry is appended, or that entry goes with it.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    thinkingPosition = -1;
}

void ZAgentPanel::scrollChatToBottom()
{
    QScrollBar* bar = transcript->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void ZAgentPanel::setInputEnabled(bool enabled)
{
    input->setEnabled(enabled);
    sendButton->setEnabled(enabled);
    checkItemsButton->setEnabled(enabled);
    // These two buttons need a language model client as well, so they stay off without one even
    // when the input is on.
    const bool withModel = enabled && llmClient != nullptr;
    findImagesButton->setEnabled(withModel);
    fillMetadataButton->setEnabled(withModel);
    historyList->setEnabled(enabled);
    // Only the tracked chip row follows the input; rows already released keep their own state.
    if (followUpChips)
        followUpChips->setEnabled(enabled);
    if (enabled)
        input->setFocus();
}
