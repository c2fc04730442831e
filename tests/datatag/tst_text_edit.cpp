// The rich-text window on its own, driven by keys, its actions and the
// prompt layer.
#include "TextEdit.h"
#include "ZPictureReader.h"
#include "ZPrompt.h"
#include "ZTestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QInputDialog>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Gives each test a visible window of its own and a prompt handler that answers from a script.
// Answers are queued before the call that will ask for them, and the handler records what was
// asked, so a test can check both the outcome and the questions.
class RichText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto handler = std::make_unique<ZScriptedPrompt>();
        // The plain pointer is taken before the move hands the handler over. It is valid until
        // TearDown replaces the handler.
        prompt = handler.get();
        ZPrompt::setHandler(std::move(handler));
        window = std::make_unique<TextEdit>();
        window->show();
        // Keyboard focus needs an active window, so activation comes before setFocus.
        QApplication::setActiveWindow(window.get());
        window->textArea->setFocus();
        ZTest::pump();
    }
    void TearDown() override
    {
        // The window goes first, so that it does not outlive the handler it asks through.
        window.reset();
        ZPrompt::setHandler(nullptr);
    }

    QTextEdit* area() const { return window->textArea; }
    // Paragraphs typed with Return between them.
    void type(const QString& text)
    {
        // Return is pressed between the pieces and not after the last, so "a\nb\nc" makes exactly
        // three paragraphs and leaves the cursor at the end of the third.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(area(), Qt::Key_Return);
            QTest::keyClicks(area(), lines.at(i));
        }
    }
    // A number past the last paragraph gives an invalid block, not an error.
    QTextBlock block(int number) const { return area()->document()->findBlockByNumber(number); }
    void putCursorIn(int blockNumber)
    {
        // A cursor made from a block stands at its start and has no selection, so this also drops
        // whatever was selected.
        QTextCursor cursor(block(blockNumber));
        area()->setTextCursor(cursor);
    }
    // Per paragraph: its text, and its list's style and indent ("-" outside
    // a list), e.g. "b:disc/1".
    QStringList lists() const
    {
        QStringList out;
        for (QTextBlock b = area()->document()->begin(); b.isValid(); b = b.next()) {
            QString shape = QStringLiteral("-");
            if (QTextList* list = b.textList()) {
                static const QHash<int, QString> names{{QTextListFormat::ListDisc, "disc"},
                    {QTextListFormat::ListCircle, "circle"}, {QTextListFormat::ListSquare, "square"},
                    {QTextListFormat::ListDecimal, "decimal"}, {QTextListFormat::ListLowerAlpha, "alpha"},
                    {QTextListFormat::ListLowerRoman, "roman"}};
                // A list style missing from the table shows as "?", so the comparison fails with a
                // readable text.
                shape = names.value(list->format().style(), QStringLiteral("?")) + QLatin1Char('/')
                    + QString::number(list->format().indent());
            }
            out << b.text() + QLatin1Char(':') + shape;
        }
        return out;
    }
    QString writeImage(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The name is the same on every call, so a new picture overwrites the last one. Insert it
        // before writing another.
        const QString path = ZTest::scratchDir() + QStringLiteral("/picture.png");
        image.save(path);
        return path;
    }

    std::unique_ptr<TextEdit> window;
    // Not owned: the handler belongs to ZPrompt.
    ZScriptedPrompt* prompt = nullptr;
};

// --- Images ---

TEST_F(RichText, InsertedImagesTravelInsideTheHtmlAtMostFourHundredWide)
{
    // One pixel over the limit, exactly at it, and well below it, where the picture must not be
    // enlarged.
    for (const auto& [given, expected] : {std::pair{401, 400}, std::pair{400, 400}, std::pair{120, 120}}) {
        area()->clear();
        prompt->fileAnswers << QStringList{writeImage(given, 100)};
        // The count is per thread and taken after the test has written its own file. If it is
        // unchanged after the insertion, the decoding took place on another thread.
        const int readsHere = ZPictureReader::readsOnThisThread();
        window->insertImage();
        EXPECT_EQ(ZPictureReader::readsOnThisThread(), readsHere) << "the picture was decoded on the window's thread";
        // Read straight after the call, so insertImage must not return before the picture is in
        // the document.
        const QString html = area()->toHtml();
        const QRegularExpressionMatch match
            = QRegularExpression(QStringLiteral("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"")).match(html);
        ASSERT_TRUE(match.hasMatch()) << given;
        // The picture is decoded from the HTML itself, which shows that the scaled pixels were
        // stored and not just a smaller display size.
        const QImage decoded = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()), "PNG");
        EXPECT_EQ(decoded.width(), expected) << given;
        // For the picture 401 wide the height is 100 * 400 / 401 = 99.75, which rounds to 100.
        EXPECT_EQ(decoded.height(), given > 400 ? qRound(100.0 * 400 / given) : 100) << given;
        EXPECT_EQ(prompt->fileRequests.last().caption, QStringLiteral("Insert Image"));
    }
}

TEST_F(RichText, AFileThatIsNoImageInsertsNothing)
{
    type(QStringLiteral("text"));
    const QString before = area()->toHtml();
    const QString path = ZTest::scratchDir() + QStringLiteral("/fake.png");
    ZTest::writeAll(path, "not a picture");
    // One answer serves two calls: the first receives the fake file, and the second finds the
    // queue empty, which counts as cancelling.
    prompt->fileAnswers << QStringList{path};
    window->insertImage();
    window->insertImage(); // cancelled dialog
    EXPECT_EQ(area()->toHtml(), before);
}

// --- Lists ---

TEST_F(RichText, ChoosingTheListsOwnStyleRemovesIt)
{
    type(QStringLiteral("a\nb\nc"));
    area()->selectAll();
    window->applyList(QTextListFormat::ListDisc);
    EXPECT_EQ(lists(), (QStringList{"a:disc/1", "b:disc/1", "c:disc/1"}));
    EXPECT_TRUE(window->bulletListButton->isChecked());
    EXPECT_FALSE(window->numberedListButton->isChecked());

    // The same style is applied to the same three paragraphs, so this call works as a switch and
    // takes them out of the list.
    area()->selectAll();
    window->applyList(QTextListFormat::ListDisc);
    EXPECT_EQ(lists(), (QStringList{"a:-", "b:-", "c:-"}));
    // One undo step brings the whole list back.
    area()->undo();
    EXPECT_EQ(lists(), (QStringList{"a:disc/1", "b:disc/1", "c:disc/1"}));
}

TEST_F(RichText, AnotherStyleStartsANewListAtTheCursor)
{
    type(QStringLiteral("a\nb\nc"));
    area()->selectAll();
    window->applyList(QTextListFormat::ListDisc);
    // With no selection the next call affects just the paragraph of the cursor, so a and c keep
    // their discs.
    putCursorIn(1);
    window->applyList(QTextListFormat::ListCircle);
    EXPECT_EQ(lists(), (QStringList{"a:disc/1", "b:circle/1", "c:disc/1"}));
    // A circle is a bullet as well, so the bullet button stays on. The button stands for a group
    // of styles, not for the disc alone.
    EXPECT_TRUE(window->bulletListButton->isChecked());
    window->applyList(QTextListFormat::ListDecimal);
    EXPECT_TRUE(window->numberedListButton->isChecked());
    EXPECT_FALSE(window->bulletListButton->isChecked());
}

TEST_F(RichText, TabAndBacktabMoveItemsBetweenLevels)
{
    type(QStringLiteral("a\nb\nc"));
    area()->selectAll();
    window->applyList(QTextListFormat::ListDisc);

    putCursorIn(1);
    QTest::keyClick(area(), Qt::Key_Tab);
    // The style follows the level: an item moved from level 1 to level 2 changes from disc to
    // circle.
    EXPECT_EQ(lists(), (QStringList{"a:disc/1", "b:circle/2", "c:disc/1"}));
    // The line above is already at level 2: the item joins its list.
    putCursorIn(2);
    QTest::keyClick(area(), Qt::Key_Tab);
    EXPECT_EQ(lists(), (QStringList{"a:disc/1", "b:circle/2", "c:circle/2"}));
    // Equal style and indent could also come from two separate lists. Comparing the list objects
    // shows that c joined the list of b.
    EXPECT_EQ(block(1).textList(), block(2).textList());
    // Level 3 of a bullet list is square; numbers go decimal, alpha, roman.
    QTest::keyClick(area(), Qt::Key_Tab);
    EXPECT_EQ(lists().at(2), QStringLiteral("c:square/3"));

    putCursorIn(0);
    // The item is at level 1 already, so moving it out one more level takes it out of the list.
    QTest::keyClick(area(), Qt::Key_Backtab);
    EXPECT_EQ(lists().at(0), QStringLiteral("a:-"));
    // Outside a list Tab is text again.
    QTest::keyClick(area(), Qt::Key_Tab);
    EXPECT_TRUE(block(0).text().contains(QLatin1Char('\t')));
}

TEST_F(RichText, ReturnOnAnEmptyItemEndsTheList)
{
    type(QStringLiteral("a"));
    // Nothing is selected, so the paragraph of the cursor alone becomes an item.
    window->applyList(QTextListFormat::ListDecimal);
    QTest::keyClick(area(), Qt::Key_Return); // a new item after a non-empty one
    EXPECT_EQ(lists(), (QStringList{"a:decimal/1", ":decimal/1"}));
    QTest::keyClick(area(), Qt::Key_Return); // on the empty item: out of the list
    EXPECT_EQ(lists(), (QStringList{"a:decimal/1", ":-"}));
    // The paragraph that left the list is the one being typed into. Ending the list adds no
    // further paragraph.
    QTest::keyClicks(area(), QStringLiteral("after"));
    EXPECT_EQ(lists(), (QStringList{"a:decimal/1", "after:-"}));
}

// --- Links ---

TEST_F(RichText, LinkHtmlEscapesBothTexts)
{
    // Left as it is, a < would open a tag, and an & could be read as the start of an entity, in
    // the address as well as in the shown text.
    EXPECT_EQ(TextEdit::linkHtml(QStringLiteral("https://x.org/?a=1&b=<2>"), QStringLiteral("Tom & \"Jerry\" <3")),
        QStringLiteral("<a href=\"https://x.org/?a=1&amp;b=&lt;2&gt;\">Tom &amp; &quot;Jerry&quot; &lt;3</a>"));
}

TEST_F(RichText, LinksKeepTheSelectedTextOrShowTheUrl)
{
    type(QStringLiteral("see a<b here"));
    QTextCursor cursor = area()->textCursor();
    // "see " takes positions 0 to 3, so the range from 4 to 7 covers exactly "a<b".
    cursor.setPosition(4);
    cursor.setPosition(7, QTextCursor::KeepAnchor);
    area()->setTextCursor(cursor);
    QString asked;
    // The reaction has to be set up first, because insertLink does not return until its dialog is
    // closed. It runs inside that call, so capturing the local variable by reference works.
    ZTest::onNextModal<QInputDialog>([&](QInputDialog* dialog) {
        asked = dialog->textValue();
        dialog->setTextValue(QStringLiteral("https://x.org/?q=1&r=2"));
        dialog->accept();
    });
    window->insertLink();
    // The dialog opens with the selected text filled in.
    EXPECT_EQ(asked, QStringLiteral("a<b"));
    // The < in the selection must survive as a character. Without escaping, the text after it
    // could vanish into a tag.
    EXPECT_EQ(area()->toPlainText(), QStringLiteral("see a<b here"));
    QTextCursor probe(area()->document());
    // A cursor reports the format of the character before it, so position 5 describes the a at 4,
    // the first character of the link.
    probe.setPosition(5);
    EXPECT_EQ(probe.charFormat().anchorHref(), QStringLiteral("https://x.org/?q=1&r=2"));

    // Without a selection the URL is the link text; an empty URL does
    // nothing.
    area()->moveCursor(QTextCursor::End);
    ZTest::onNextModal<QInputDialog>([](QInputDialog* dialog) {
        dialog->setTextValue(QStringLiteral("https://y.org"));
        dialog->accept();
    });
    window->insertLink();
    EXPECT_TRUE(area()->toPlainText().endsWith(QStringLiteral("herehttps://y.org")));
    const QString before = area()->toHtml();
    ZTest::onNextModal<QInputDialog>([](QInputDialog* dialog) {
        dialog->setTextValue(QString());
        dialog->accept();
    });
    window->insertLink();
    EXPECT_EQ(area()->toHtml(), before);
}

// --- Cleaning and clearing ---

const char* const MessyHtml
    = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
      "<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" /><style type=\"text/css\">\n"
      "p, li { white-space: pre-wrap; }\n"
      "</style></head><body style=\" font-family:'Inter'; font-size:12pt; font-weight:400; font-style:normal; "
      "color:#ff0000;\">\n"
      "<p style=\"margin-top:12px; margin-bottom:12px;\"><span style=\" font-weight:700;\">Bold</span> and "
      "<a href=\"https://x.org\">link</a></p>\n"
      "<p style=\"-qt-paragraph-type:empty;\"> </p>\n"
      "\n"
      "<ul style=\"margin-top: 0px;\"><li style=\"margin:0;\">one</li></ul>\n"
      "<ul style=\"margin-top: 0px;\"><li style=\"margin:0;\">two</li></ul>\n"
      "<ol type=\"1\"><li> </li></ol>\n"
      "<p align=\"center\"><img src=\"data:image/png;base64,AAAA\" /></p></body></html>";

TEST_F(RichText, CleanHtmlKeepsCharacterFormattingOnly)
{
    // Margins, alignment, the style sheet, the body's colour and the editor's own meta tag go, and
    // so do the empty paragraph and the list holding just a blank. The two adjoining bullet lists
    // become one. The bold span, the link, the image and the body's font family, size and weight
    // remain.
    EXPECT_EQ(TextEdit::cleanHtml(QString::fromUtf8(MessyHtml)),
        QStringLiteral(
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
            "<html><head><meta charset=\"utf-8\" /></head><body style=\"font-family:'Inter';font-size:12pt;"
            "font-weight:400\">\n"
            "<p><span style=\" font-weight:700;\">Bold</span> and <a href=\"https://x.org\">link</a></p>\n"
            "<ul><li>one</li><li>two</li></ul>\n"
            "<p><img src=\"data:image/png;base64,AAAA\" /></p></body></html>"));
}

TEST_F(RichText, CleanFormattingRewritesTheDocumentOrOnlyTheSelectionsMargins)
{
    area()->setHtml(QString::fromUtf8(MessyHtml));
    // With a selection: only its paragraphs lose their margins.
    QTextCursor first(block(0));
    // Selects the first paragraph and nothing else, which picks the mode that changes margins
    // only.
    first.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    area()->setTextCursor(first);
    const int blocksBefore = area()->document()->blockCount();
    window->cleanFormatting();
    EXPECT_EQ(block(0).blockFormat().topMargin(), 0);
    // The empty paragraph is still counted, so the document as a whole has not been rewritten.
    EXPECT_EQ(area()->document()->blockCount(), blocksBefore);

    // Dropping the selection switches to the other mode, where the whole document is cleaned.
    area()->moveCursor(QTextCursor::Start);
    window->cleanFormatting();
    QStringList texts;
    for (QTextBlock b = area()->document()->begin(); b.isValid(); b = b.next()) {
        texts << b.text();
        EXPECT_EQ(b.blockFormat().topMargin(), 0);
        EXPECT_EQ(b.blockFormat().bottomMargin(), 0);
    }
    // An image counts as one placeholder character in the text. The empty paragraph and the blank
    // numbered item no longer appear.
    EXPECT_EQ(texts, (QStringList{"Bold and link", "one", "two", QString(QChar::ObjectReplacementCharacter)}));
    EXPECT_EQ(block(1).textList(), block(2).textList());
    QTextCursor bold(block(0));
    bold.setPosition(block(0).position() + 1);
    EXPECT_EQ(bold.charFormat().fontWeight(), 700);
    QTextCursor link(block(0));
    // "Bold and " is nine characters long, so offset 11 describes the second letter of "link".
    // Offset 9 would still report the space before the link.
    link.setPosition(block(0).position() + 11);
    EXPECT_EQ(link.charFormat().anchorHref(), QStringLiteral("https://x.org"));
}

TEST_F(RichText, ClearFormattingLeavesPlainText)
{
    area()->setHtml(QStringLiteral("<p><b>bold</b> <i>it</i></p><p><u>under</u></p>"));
    area()->selectAll();
    window->clearFormatting();
    // Two paragraphs must remain two, so clearing the formats may not join their text.
    EXPECT_EQ(area()->toPlainText(), QStringLiteral("bold it\nunder"));
    QTextCursor probe(block(0));
    // Position 2 lies in the formerly bold word and 7 at the end of the formerly italic one. If
    // both formats are gone the two agree, whatever the default weight is.
    probe.setPosition(2);
    const QTextCharFormat a = probe.charFormat();
    probe.setPosition(7);
    EXPECT_EQ(a.fontWeight(), probe.charFormat().fontWeight());
    EXPECT_EQ(a.fontItalic(), probe.charFormat().fontItalic());

    area()->setHtml(QStringLiteral("<p><b>x</b></p><ul><li>y</li></ul>"));
    // This time nothing is selected, and the list item under the cursor must still leave its list.
    area()->moveCursor(QTextCursor::End);
    window->clearFormatting();
    EXPECT_EQ(area()->toPlainText(), QStringLiteral("x\ny"));
    EXPECT_FALSE(block(1).textList());
}

// --- Files ---

struct LoadCase
{
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // only and must differ from case to case.
    const char* name;
    QByteArray bytes;
    bool loads;
    // Written as UTF-8. If the file is refused, this is the text that was in the area beforehand.
    const char* text; // the text area's plain text afterwards
};

// Joins the window fixture with the parameter support, so that a TEST_P body can use both the
// helpers and its case.
class Loading : public RichText, public ::testing::WithParamInterface<LoadCase>
{
};

QByteArray utf16Bom(const QString& text)
{
    // These two bytes announce little-endian order, while utf16() hands out units in the machine's
    // own order. The two agree on a little-endian machine.
    QByteArray bytes("\xFF\xFE", 2);
    // append counts bytes and each UTF-16 unit takes two, hence the doubled size.
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

TEST_P(Loading, DecodesHtmlByItsDeclaredEncoding)
{
    const LoadCase c = GetParam();
    // A known text beforehand shows whether load replaced the content or left it alone.
    area()->setPlainText(QStringLiteral("before"));
    const QString path = ZTest::scratchDir() + QStringLiteral("/doc.html");
    ZTest::writeAll(path, c.bytes);
    EXPECT_EQ(window->load(path), c.loads);
    EXPECT_EQ(area()->toPlainText(), QString::fromUtf8(c.text));
    if (c.loads) {
        EXPECT_EQ(window->currentFileName(), path);
        // Qt shows its modified mark in place of [*] on screen, but windowTitle() returns the
        // placeholder as it was set.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("doc.html[*] - Rich Text"));
        EXPECT_FALSE(area()->document()->isModified());
    }
}

// The first case splits its string after \xFC because a hex escape takes in every hex digit that
// follows, and the b and e of "ber" would count as such. The parts are joined again after the
// escapes have been read.
INSTANTIATE_TEST_SUITE_P(RichText, Loading,
    ::testing::Values(LoadCase{"latin1Declared",
                          QByteArray("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                     "charset=ISO-8859-1\"></head><body><p>caf\xE9 \xFC"
                                     "ber</p></body></html>"),
                          true, "café über"},
        LoadCase{"utf16WithBom", utf16Bom(QStringLiteral("<html><body><p>Grüße €</p></body></html>")), true, "Grüße €"},
        LoadCase{"utf8WithoutDeclaration", QByteArray("<html><body><b>na\xC3\xAFve</b></body></html>"), true, "naïve"},
        LoadCase{"plainText", QByteArray("just words"), true, "just words"},
        // An OpenDocument file is a zip archive: refused, text kept.
        LoadCase{
            "zipArchive", QByteArray("PK\x03\x04\x14\x00\x00\x00mimetypeapplication/vnd.oasis", 40), false, "before"}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(RichText, MissingFileIsNotLoaded)
{
    area()->setPlainText(QStringLiteral("kept"));
    EXPECT_FALSE(window->load(ZTest::scratchDir() + QStringLiteral("/none.html")));
    EXPECT_EQ(area()->toPlainText(), QStringLiteral("kept"));
    // The title shows that a failed load leaves the name of the current document alone too.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("untitled.html[*] - Rich Text"));
}

TEST_F(RichText, ClosingAModifiedDocumentAsksToSave)
{
    type(QStringLiteral("some text"));
    EXPECT_TRUE(window->actionSave->isEnabled());
    const QString base = ZTest::scratchDir() + QStringLiteral("/notes");

    // Save, then cancel the file dialog: the window stays open.
    prompt->answers << ZPrompt::Save;
    // The question is answered with Save, but no file name is queued, so the file dialog counts as
    // cancelled and close() reports that the window refused.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // Stops the test here if nothing was asked, since the lines below read the first entry.
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Application"));
    EXPECT_EQ(
        prompt->asked.at(0).text, QStringLiteral("The document has been modified.\nDo you want to save your changes?"));
    EXPECT_EQ(prompt->asked.at(0).buttons, ZPrompt::Save | ZPrompt::Discard | ZPrompt::Cancel);
    EXPECT_EQ(prompt->fileRequests.last().caption, QStringLiteral("Save as..."));
    EXPECT_TRUE(prompt->fileRequests.last().filter.contains(QStringLiteral("*.html")));

    // Cancel in the question keeps it open too.
    prompt->answers << ZPrompt::Cancel;
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());

    // Save with a name: HTML written under the name with ".html" added.
    prompt->answers << ZPrompt::Save;
    prompt->fileAnswers << QStringList{base};
    // Closing hides the window without deleting it, so its title and flags can still be read
    // below.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    const QByteArray written = ZTest::readAll(base + QStringLiteral(".html"));
    EXPECT_TRUE(written.contains("<html")) << written.left(200).constData();
    EXPECT_TRUE(written.contains("some text"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("notes.html[*] - Rich Text"));
    // Saving on the way out is not the same as accepting the window's content, and the flag stays
    // false.
    EXPECT_FALSE(window->accepted);
}

TEST_F(RichText, DiscardClosesWithoutWriting)
{
    type(QStringLiteral("x"));
    prompt->answers << ZPrompt::Discard;
    EXPECT_TRUE(window->close());
    // Discard must not lead to a file dialog at all.
    EXPECT_TRUE(prompt->fileRequests.isEmpty());
    // An unmodified document closes without a question.
    window->show();
    // The flag is cleared by hand, so the second close has nothing to ask about and the count
    // stays at one.
    area()->document()->setModified(false);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(prompt->asked.size(), 1);
}

TEST_F(RichText, PdfExportHoldsTheText)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // Without the tool the exported text cannot be read back, so the test fails and is not
    // skipped.
    ASSERT_FALSE(pdftotext.isEmpty()) << "poppler-utils is needed (scripts/install-deps.sh)";
    type(QStringLiteral("Quarterly figures\nsecond line"));
    const QString folder = ZTest::scratchDir();
    // One answer for each of the two exports. "report" becomes report.pdf, and "report.doc"
    // becomes report.doc.pdf, because a different suffix is kept and not replaced.
    prompt->fileAnswers << QStringList{folder + QStringLiteral("/report")}
                        << QStringList{folder + QStringLiteral("/report.doc")};
    window->filePrintPdf();
    window->filePrintPdf();
    EXPECT_EQ(prompt->fileRequests.first().caption, QStringLiteral("Export PDF"));
    EXPECT_EQ(prompt->fileRequests.first().filter, QStringLiteral("*.pdf"));

    // Every save dialog's rule: the suffix is added unless the name ends with it.
    for (const QString& name : {QStringLiteral("/report.pdf"), QStringLiteral("/report.doc.pdf")}) {
        ASSERT_TRUE(ZTest::readAll(folder + name).startsWith("%PDF")) << name.toStdString();
        QProcess process;
        // The dash makes pdftotext write to standard output, so there is no text file to read or
        // remove.
        process.start(pdftotext, {folder + name, QStringLiteral("-")});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QStringLiteral("Quarterly figures"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("second line")));
    }
}

TEST_F(RichText, CharacterActionsFollowTheCursor)
{
    // Nothing is selected, so the action sets the format for the text typed next and changes none
    // that is there.
    window->actionTextBold->trigger();
    QTest::keyClicks(area(), QStringLiteral("bold"));
    window->actionTextBold->trigger();
    QTest::keyClicks(area(), QStringLiteral(" plain"));
    QTextCursor cursor(area()->document());
    // The text is "bold plain": position 2 is inside the bold word and 8 inside the plain one.
    // Moving the cursor alone must update the action.
    cursor.setPosition(2);
    area()->setTextCursor(cursor);
    EXPECT_TRUE(window->actionTextBold->isChecked());
    cursor.setPosition(8);
    area()->setTextCursor(cursor);
    EXPECT_FALSE(window->actionTextBold->isChecked());

    window->actionSubscript->trigger();
    EXPECT_TRUE(window->actionSubscript->isChecked());
    // A character has one vertical alignment, so switching superscript on has to switch subscript
    // off.
    window->actionSuperscript->trigger();
    EXPECT_FALSE(window->actionSubscript->isChecked());
    EXPECT_EQ(area()->currentCharFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);

    // Neither a zero nor a word is a usable size, and both calls must leave the font with a size
    // other than 0.
    window->textSize(QStringLiteral("0"));
    window->textSize(QStringLiteral("big"));
    EXPECT_NE(area()->currentCharFormat().fontPointSize(), 0);
}

} // namespace
