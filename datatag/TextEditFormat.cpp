// The rich-text window's formatting: character formats, alignment, lists and
// their levels, links, inline images, and cleaning or clearing formatting.
#include "TextEdit.h"

#include "ZPictureReader.h"
#include "ZPrompt.h"

#include <QAction>
#include <QBuffer>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QFontInfo>
#include <QImage>
#include <QInputDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QUrl>

namespace {

// Joining two lists, or dropping an empty element, can create a new match, so the cleaning passes
// repeat. This cap bounds the work; whatever still matches after the last pass stays in the text.
constexpr int MaxMergePasses = 10;

// Any style outside these three counts as numbered for the callers, whether decimal, alphabetic or
// roman.
bool isBulletStyle(QTextListFormat::Style style)
{
    return style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare;
}

// Indexes 2 to 8 have their own case; 1 and anything out of range give a disc. Index 0, which
// means no list, is handled by `textStyle` before it gets here.
QTextListFormat::Style styleForIndex(int index)
{
    switch (index) {
    case 2:
        return QTextListFormat::ListCircle;
    case 3:
        return QTextListFormat::ListSquare;
    case 4:
        return QTextListFormat::ListDecimal;
    case 5:
        return QTextListFormat::ListLowerAlpha;
    case 6:
        return QTextListFormat::ListUpperAlpha;
    case 7:
        return QTextListFormat::ListLowerRoman;
    case 8:
        return QTextListFormat::ListUpperRoman;
    default:
        return QTextListFormat::ListDisc;
    }
}

// Searches `styleForIndex` instead of holding a second table, so the two mappings cannot drift
// apart. A style that has no index gives 1, the disc.
int indexForStyle(QTextListFormat::Style style)
{
    for (int i = 1; i <= 8; ++i) {
        if (styleForIndex(i) == style)
            return i;
    }
    return 1;
}

// The style a list takes at a level: bullets go disc, circle, square and
// numbers decimal, lower alpha, lower roman, each repeating from level 4.
QTextListFormat::Style styleForLevel(QTextListFormat::Style style, int level)
{
    // Level 1 gives step 0, level 3 gives 2 and level 4 starts over at 0. Levels must be 1 or
    // more: level 0 would give -1 and read before the array, which is why `changeIndentation`
    // returns early for such levels.
    const int step = (level - 1) % 3;
    if (isBulletStyle(style)) {
        static const QTextListFormat::Style bullets[]
            = {QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare};
        return bullets[step];
    }
    // Only the level decides here, so an upper alpha or upper roman list changes to one of these
    // three styles when its level changes.
    static const QTextListFormat::Style numbers[]
        = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha, QTextListFormat::ListLowerRoman};
    return numbers[step];
}

// Calls `change` for every block from the one holding `start` to the one
// holding `end`.
template <class Change> void forBlocks(QTextDocument* document, int start, int end, Change change)
{
    // Both ends are resolved to blocks before anything changes. A `start` outside the document
    // gives an invalid block and no call at all.
    QTextBlock block = document->findBlock(start);
    const QTextBlock last = document->findBlock(end);
    while (block.isValid()) {
        change(block);
        // The last block is compared after the call, so it is included, and a range within one
        // paragraph still gets one call.
        if (block == last)
            break;
        block = block.next();
    }
}

// Takes the paragraph out of its list; it keeps its own indent.
void detachFromList(const QTextBlock& block)
{
    QTextList* list = block.textList();
    if (!list)
        return;
    // Saved first because QTextList::remove adds the list's indent to the paragraph's own. A
    // paragraph with indent 0 in a list with indent 2 would otherwise end up at 2 instead of 0.
    const int indent = block.blockFormat().indent();
    list->remove(block);
    QTextCursor at(block);
    // The format is read again after the removal, so it no longer carries the list membership.
    // Writing back one read earlier would put the paragraph into the list again.
    QTextBlockFormat format = at.blockFormat();
    format.setIndent(indent);
    at.setBlockFormat(format);
}

// Sets only the space above and below each paragraph in the range. The edit block makes the whole
// range a single undo step.
void zeroMargins(QTextDocument* document, int start, int end)
{
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    forBlocks(document, start, end, [&](const QTextBlock& block) {
        QTextCursor at(block);
        // Each paragraph starts from its own format, so alignment, indent and list membership
        // survive.
        QTextBlockFormat format = block.blockFormat();
        format.setTopMargin(0);
        format.setBottomMargin(0);
        at.setBlockFormat(format);
    });
    cursor.endEditBlock();
}

// Runs the pass until it leaves the text unchanged, at most ten times.
template <class Pass> void repeatPass(QString& html, Pass pass)
{
    for (int i = 0; i < MaxMergePasses; ++i) {
        // The whole text is compared, so a pass needs no way of reporting whether it replaced
        // anything.
        const QString before = html;
        pass(html);
        if (html == before)
            break;
    }
}

} // namespace

// --- Character formatting ---

void TextEdit::mergeFormatOnWordOrSelection(const QTextCharFormat& format)
{
    // Merging changes only the properties set in `format`, so callers fill in just the one they
    // mean to change. Without a selection no existing text is altered: the merged format applies
    // to what is typed next. `textCursor` returns a copy, so the text area has to be told
    // separately.
    QTextCursor cursor = textArea->textCursor();
    cursor.mergeCharFormat(format);
    textArea->mergeCurrentCharFormat(format);
}

void TextEdit::textBold()
{
    QTextCharFormat format;
    // The button's state decides, not the text, so a selection of mixed weights becomes uniformly
    // 700 or uniformly 400.
    format.setFontWeight(actionTextBold->isChecked() ? 700 : 400);
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textUnderline()
{
    QTextCharFormat format;
    format.setFontUnderline(actionTextUnderline->isChecked());
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textItalic()
{
    QTextCharFormat format;
    format.setFontItalic(actionTextItalic->isChecked());
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textScript(bool checked)
{
    QTextCharFormat format;
    // Subscript and superscript are values of the same vertical alignment property, so switching
    // one on has to uncheck the other's action. Switching either off returns the text to the
    // normal line.
    if (!checked) {
        format.setVerticalAlignment(QTextCharFormat::AlignNormal);
    } else if (sender() == actionSuperscript) {
        // The two actions share this slot and are told apart by `sender()`. A direct call with
        // `checked` set, having no sender, takes the subscript branch.
        actionSubscript->setChecked(false);
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    } else {
        actionSuperscript->setChecked(false);
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textFamily(const QString& family)
{
    QTextCharFormat format;
    format.setFontFamilies({family});
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textSize(const QString& size)
{
    bool ok = false;
    const qreal points = size.toDouble(&ok);
    // The size is parsed with a decimal point whatever the locale: "10.5" is applied, while
    // "10,5", an empty string, 0 and negative numbers leave the text as it is.
    if (!ok || points <= 0)
        return;
    QTextCharFormat format;
    format.setFontPointSize(points);
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::textColor()
{
    const QColor colour
        = QColorDialog::getColor(textArea->textColor(), this, QString(), QColorDialog::ShowAlphaChannel);
    // A cancelled dialog returns an invalid colour, and the text then keeps the one it has.
    if (!colour.isValid())
        return;
    QTextCharFormat format;
    format.setForeground(QBrush(colour));
    mergeFormatOnWordOrSelection(format);
}

void TextEdit::backgroundColor()
{
    QTextCursor start(textArea->document());
    const QColor colour = QColorDialog::getColor(
        start.charFormat().background().color(), this, QString(), QColorDialog::ShowAlphaChannel);
    if (colour.isValid())
        textArea->setTextBackgroundColor(colour);
}

void TextEdit::textAlign(QAction* action)
{
    // AlignAbsolute makes left and right mean the physical sides; without it Qt mirrors them in
    // right-to-left paragraphs.
    if (action == actionAlignLeft)
        textArea->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    else if (action == actionAlignCenter)
        textArea->setAlignment(Qt::AlignHCenter);
    else if (action == actionAlignRight)
        textArea->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
    else if (action == actionAlignJustify)
        textArea->setAlignment(Qt::AlignJustify);
}

// --- Mirroring the cursor ---

void TextEdit::currentCharFormatChanged(const QTextCharFormat& format)
{
    // Brings the controls in line with the format at the cursor. QAction::setChecked emits toggled
    // but not triggered, so handlers bound to triggered do not run from here.
    fontChanged(format.font());
    actionSubscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSubScript);
    actionSuperscript->setChecked(format.verticalAlignment() == QTextCharFormat::AlignSuperScript);
}

void TextEdit::fontChanged(const QFont& font)
{
    // QFontInfo gives the family really in use, which differs from the requested one when that
    // font is not installed. A family or size that is not in its list gives -1 and leaves no entry
    // selected.
    comboFont->setCurrentIndex(
        comboFont->findText(QFontInfo(font).family(), Qt::MatchExactly | Qt::MatchCaseSensitive));
    comboSize->setCurrentIndex(comboSize->findText(QString::number(font.pointSize())));
    // Anything heavier than medium shows as bold, so demi-bold text checks the button too. In the
    // same way, oblique text shows as italic.
    actionTextBold->setChecked(font.weight() > QFont::Medium);
    actionTextItalic->setChecked(font.style() != QFont::StyleNormal);
    actionTextUnderline->setChecked(font.underline());
}

void TextEdit::alignmentChanged(Qt::Alignment alignment)
{
    // Tests single flags rather than equality because the value may carry others, such as the
    // AlignAbsolute that `textAlign` adds. Only the matching action is checked; none is unchecked
    // here.
    if (alignment & Qt::AlignLeft)
        actionAlignLeft->setChecked(true);
    else if (alignment & Qt::AlignHCenter)
        actionAlignCenter->setChecked(true);
    else if (alignment & Qt::AlignRight)
        actionAlignRight->setChecked(true);
    else if (alignment & Qt::AlignJustify)
        actionAlignJustify->setChecked(true);
}

// Also called directly after list and indent changes, since those can alter the current
// paragraph's list without moving the cursor.
void TextEdit::cursorPositionChanged()
{
    alignmentChanged(textArea->alignment());
    QTextList* list = textArea->textCursor().currentList();
    // Outside a list `bullets` is false and `list` is null, so both buttons end up unchecked.
    const bool bullets = list && isBulletStyle(list->format().style());
    bulletListButton->setChecked(bullets);
    numberedListButton->setChecked(list && !bullets);
}

// --- Lists ---

void TextEdit::textStyle(int styleIndex)
{
    // Index 0 takes every paragraph touched by the selection out of its list; 1 to 8 gather them
    // into one new list of that style. Each path closes the edit block itself, so either is one
    // undo step.
    QTextCursor cursor = textArea->textCursor();
    QTextDocument* document = textArea->document();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    cursor.beginEditBlock();
    if (styleIndex == 0) {
        forBlocks(document, start, end, [](const QTextBlock& block) { detachFromList(block); });
        cursor.endEditBlock();
        cursorPositionChanged();
        return;
    }

    // The selection ends were read above because this move drops the selection. With none left,
    // `createList` takes in only the first paragraph, and the others are added afterwards.
    cursor.setPosition(document->findBlock(start).position());
    QTextListFormat format;
    if (QTextList* list = cursor.currentList()) {
        // The new list starts from the old format and so keeps its level. Paragraphs of the old
        // list outside the selection stay there with their style.
        format = list->format();
    } else {
        QTextBlockFormat block = cursor.blockFormat();
        // The indent moves from the paragraph to the list, as Qt adds the two together. A
        // paragraph at indent 2 gets a list at indent 3 and its own indent becomes 0.
        format.setIndent(block.indent() + 1);
        block.setIndent(0);
        cursor.setBlockFormat(block);
    }
    format.setStyle(styleForIndex(styleIndex));
    QTextList* list = cursor.createList(format);
    const QTextBlock first = cursor.block();
    forBlocks(document, start, end, [&](const QTextBlock& block) {
        if (block != first && block.position() > first.position())
            list->add(block);
    });
    cursor.endEditBlock();
    cursorPositionChanged();
}

void TextEdit::applyList(QTextListFormat::Style style)
{
    QTextList* list = textArea->textCursor().currentList();
    // Works as a toggle judged by the cursor's paragraph: on a disc list, asking for discs calls
    // `textStyle(0)` and removes the list, while asking for decimals calls `textStyle(4)` and
    // converts it.
    if (list && list->format().style() == style)
        textStyle(0);
    else
        textStyle(indexForStyle(style));
}

void TextEdit::indent()
{
    modifyIndentation(1);
}

void TextEdit::unindent()
{
    modifyIndentation(-1);
}

// The work is in `changeIndentation`, which has several early returns; updating the buttons here
// covers them all.
void TextEdit::modifyIndentation(int amount)
{
    changeIndentation(amount);
    cursorPositionChanged();
}

void TextEdit::changeIndentation(int amount)
{
    QTextCursor cursor = textArea->textCursor();
    cursor.beginEditBlock();
    QTextList* list = cursor.currentList();
    if (!list) {
        QTextBlockFormat format = cursor.blockFormat();
        // Outside a list the indent stops at 0.
        format.setIndent(std::max(0, format.indent() + amount));
        cursor.setBlockFormat(format);
        cursor.endEditBlock();
        return;
    }
    QTextListFormat listFormat = list->format();
    // Going out from level 1 gives 0, which no list has, so the paragraph leaves its list instead.
    const int level = listFormat.indent() + amount;
    if (level <= 0) {
        detachFromList(cursor.block());
        cursor.endEditBlock();
        return;
    }
    QTextCursor above(cursor);
    // Up moves by one displayed line, so in a wrapped paragraph it may stay in the same block; the
    // block comparison rules that out.
    if (above.movePosition(QTextCursor::Up) && above.block() != cursor.block()) {
        QTextList* aboveList = above.currentList();
        // When the line above belongs to another list already at the target level, the paragraph
        // joins it. A numbered item then continues that numbering instead of starting a new list.
        if (aboveList && aboveList != list && aboveList->format().indent() == level) {
            detachFromList(cursor.block());
            aboveList->add(cursor.block());
            cursor.endEditBlock();
            return;
        }
    }
    // The changed copy goes into a new list. Setting it on `list` itself would shift all of that
    // list's items. A disc item going from level 1 to 2 becomes a circle.
    listFormat.setIndent(level);
    listFormat.setStyle(styleForLevel(listFormat.style(), level));
    cursor.createList(listFormat);
    cursor.endEditBlock();
}

bool TextEdit::eventFilter(QObject* object, QEvent* event)
{
    if (object == textArea && event->type() == QEvent::KeyPress) {
        QTextCursor cursor = textArea->textCursor();
        // Only keys pressed inside a list are taken over; elsewhere Tab and Enter reach the text
        // area as usual. Returning true keeps the text area from also handling the key.
        if (cursor.currentList()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab) {
                modifyIndentation(1);
                return true;
            }
            // Qt reports Shift+Tab as Key_Backtab, not as Key_Tab with a modifier.
            if (key == Qt::Key_Backtab) {
                modifyIndentation(-1);
                return true;
            }
            // Enter on an empty item ends the list: the paragraph stays but loses its list, and no
            // new one is added.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && cursor.block().text().isEmpty()) {
                cursor.beginEditBlock();
                detachFromList(cursor.block());
                cursor.endEditBlock();
                textArea->setTextCursor(cursor);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(object, event);
}

// --- Links and images ---

QString TextEdit::linkHtml(const QString& url, const QString& text)
{
    // Escaping turns a double quote in the address into an entity, so it cannot end the href
    // attribute early.
    return QStringLiteral("<a href=\"") + url.toHtmlEscaped() + QStringLiteral("\">") + text.toHtmlEscaped()
        + QStringLiteral("</a>");
}

void TextEdit::insertLink()
{
    QTextCursor cursor = textArea->textCursor();
    // Selected text serves twice: it is offered as the address and becomes the visible text of the
    // link. Without a selection the address itself is shown.
    const QString selected = cursor.selectedText();
    bool ok = false;
    const QString url = QInputDialog::getText(this, tr("Insert Link"), tr("URL:"), QLineEdit::Normal, selected, &ok);
    if (!ok || url.isEmpty())
        return;
    cursor.insertHtml(linkHtml(url, selected.isEmpty() ? url : selected));
}

void TextEdit::insertImage()
{
    const QString path
        = ZPrompt::openFileName(this, tr("Insert Image"), QString(), tr("Images (*.png *.jpg *.jpeg *.gif *.bmp)"));
    if (!path.isEmpty())
        insertImageFile(path);
}

bool TextEdit::insertImageFile(const QString& path)
{
    // Decoded on the pool, no wider than the text shows it; the text stays
    // as it is, since clicks and keys wait until it comes.
    const QPointer<TextEdit> self(this);
    // The window may be destroyed during the wait, so `self` is checked before any member is
    // touched again. The lambda captures only the path, not the window.
    QImage image = ZPictureReader::readWaiting([path] {
        ZPictureReader::Result read = ZPictureReader::readFile(path);
        // Height follows in proportion: 1000 by 500 becomes 400 by 200. Narrower pictures are not
        // enlarged, and a failed read has width 0 and passes through to the null check below.
        if (read.image.width() > MaxImageWidth)
            read.image = read.image.scaledToWidth(MaxImageWidth, Qt::SmoothTransformation);
        return read;
    }).image;
    if (!self || image.isNull())
        return false;
    // The picture is re-encoded as PNG whatever its source format, and its bytes become part of
    // the image name, so the HTML needs no separate file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return false;
    const QString name = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    // Registered under the very name the image format uses, and before the insertion, so the
    // document finds the decoded picture when it lays out the text.
    textArea->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(image.width());
    format.setHeight(image.height());
    textArea->textCursor().insertImage(format);
    return true;
}

// --- Cleaning and clearing ---

QString TextEdit::cleanHtml(QString html)
{
    const QString quote(QLatin1Char('"'));
    // The lazy match ends each style block at its own closing tag instead of the last one in the
    // text, and the option lets it run across line breaks.
    html.remove(
        QRegularExpression(QStringLiteral("<style[^>]*>.*?</style>"), QRegularExpression::DotMatchesEverythingOption));
    html.remove(QRegularExpression(
        QStringLiteral("<meta name=") + quote + QStringLiteral("qrichtext") + quote + QStringLiteral("[^>]*/>")));

    const QRegularExpression body(QStringLiteral("<body[^>]*style=") + quote + QStringLiteral("([^") + quote
        + QStringLiteral("]*)") + quote + QStringLiteral("[^>]*>"));
    const QRegularExpressionMatch match = body.match(html);
    if (match.hasMatch()) {
        const QString style = match.captured(1);
        QString kept;
        // The kept properties come out in this order whatever their order in the source. A body
        // style with family Arial, size 9pt, weight 400 and style normal keeps the first three and
        // loses the last.
        for (const char* property : {"font-family:[^;]+;?", "font-size:[^;]+;?", "font-weight:[^;]+;?"}) {
            const QRegularExpressionMatch part = QRegularExpression(QLatin1String(property)).match(style);
            if (part.hasMatch())
                kept += part.captured(0);
        }
        if (kept.endsWith(QLatin1Char(';')))
            kept.chop(1);
        // The whole opening tag is replaced, so its other attributes go as well. A body without a
        // double-quoted style attribute never gets here and stays as it was.
        html.replace(match.captured(0), QStringLiteral("<body style=") + quote + kept + quote + QStringLiteral(">"));
    }

    // Attributes must go before the merging and emptying below, whose patterns match only bare
    // tags.
    html.replace(QRegularExpression(QStringLiteral("<p[^>]*>")), QStringLiteral("<p>"));
    html.replace(QRegularExpression(QStringLiteral("<li[^>]*>")), QStringLiteral("<li>"));
    html.replace(QRegularExpression(QStringLiteral("<ul[^>]*>")), QStringLiteral("<ul>"));
    html.replace(QRegularExpression(QStringLiteral("<ol[^>]*>")), QStringLiteral("<ol>"));

    static const QRegularExpression nestedEnd(QStringLiteral("</ul></li></ul>\\s*<ul>"));
    static const QRegularExpression listJoin(QStringLiteral("</ul>\\s*<ul>"));
    static const QRegularExpression itemJoin(QStringLiteral("</li></ul>\\s*<ul><li>"));
    repeatPass(html, [](QString& text) {
        // This has to precede `listJoin`, which would otherwise consume the closing and opening
        // pair at the end of the longer pattern.
        text.replace(nestedEnd, QStringLiteral("</ul>"));
        // Removing the close of one bulleted list and the opening of the next leaves their items
        // in one list: a list holding a followed by one holding b becomes a list of a and b.
        // Numbered lists are not joined.
        text.remove(listJoin);
        text.replace(itemJoin, QStringLiteral("</li><li>"));
    });
    // The text area writes an empty paragraph as one holding a line break.
    static const QRegularExpression emptyElements[]
        = {QRegularExpression(QStringLiteral("<p>\\s*(<br\\s*/?>)?\\s*</p>")),
            QRegularExpression(QStringLiteral("<li>\\s*</li>")), QRegularExpression(QStringLiteral("<ul>\\s*</ul>")),
            QRegularExpression(QStringLiteral("<ol>\\s*</ol>"))};
    // Inner elements come first, so an item holding only an empty paragraph goes in one pass along
    // with its list. An item holding an empty list needs a second pass, since items are tested
    // before lists.
    repeatPass(html, [](QString& text) {
        for (const QRegularExpression& empty : emptyElements)
            text.remove(empty);
    });
    html.replace(QRegularExpression(QStringLiteral("\\n\\s*\\n")), QStringLiteral("\n"));
    return html;
}

void TextEdit::cleanFormatting()
{
    QTextCursor cursor = textArea->textCursor();
    QTextDocument* document = textArea->document();
    // With a selection only the paragraph margins change; the rewriting through HTML applies to
    // the whole document.
    if (cursor.hasSelection()) {
        zeroMargins(document, cursor.selectionStart(), cursor.selectionEnd());
        return;
    }
    // Replacing the content through setHtml also resets the undo history, so this cannot be undone
    // in the text area.
    textArea->setHtml(cleanHtml(textArea->toHtml()));
    // Bare paragraph tags get Qt's default margins when parsed, so zeroing has to follow setHtml.
    // The count is read afterwards too, as cleaning may have shortened the text; one less is the
    // last valid position, 0 in an empty document.
    zeroMargins(document, 0, document->characterCount() - 1);
}

void TextEdit::clearFormatting()
{
    QTextCursor cursor = textArea->textCursor();
    if (cursor.hasSelection()) {
        QString text = cursor.selectedText();
        // Qt separates paragraphs in selected text with U+2029. As newlines they become paragraph
        // breaks again on insertion.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        // The selection is put back with the single character format found at the cursor, so mixed
        // formatting inside it becomes uniform.
        const QTextCharFormat format = cursor.charFormat();
        cursor.insertText(text, format);
        return;
    }
    // Without a selection the whole document is reduced to its plain text, which has to be read
    // before the text area is emptied.
    const QString plain = textArea->toPlainText();
    textArea->clear();
    textArea->setPlainText(plain);
}
