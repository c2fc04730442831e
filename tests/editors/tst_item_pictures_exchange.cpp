/*
 * Checks how pictures get into and out of an item editor: by drops on the preview, by the
 * clipboard, by the drop that opens a new item and by Save Image; drops on the target field are
 * covered too. The fixture makes the mime data, sends the drag and drop events straight to a
 * widget and drives the preview's menu. The editor reads given pictures on a pool, so
 * finishPictureRead has to run, directly or through the drop and choose helpers, before a test can
 * rely on the new pixmap. File dialogs and questions are answered by the scripted prompt, whose
 * asked list shows which messages came up.
 */
#include "ItemPictureFixture.h"
#include "ZAtomicFile.h"
#include "ZImageSuffix.h"
#include "ZTestHooks.h"

#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalSpy>

using namespace ItemPictureTest;
using namespace PictureTest;

namespace {

// Helpers for the tests below. They use sendEvent, which delivers before it returns, so the result
// can be read from the event straight away. Mime data is handed out as a unique_ptr because its
// owner varies: a drop borrows it, while the clipboard takes it over and needs release().
class PictureExchange : public PictureFixture
{
protected:
    static std::unique_ptr<QMimeData> fileDrag(const QString& path)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(QUrl::fromLocalFile(path).toString());
        return data;
    }
    // Carries encoded bytes and no text. The format is a mere label, so a test can send JPEG or
    // random bytes as image/png.
    static std::unique_ptr<QMimeData> bytesDrag(
        const QByteArray& bytes, const QString& format = QStringLiteral("image/png"))
    {
        auto data = std::make_unique<QMimeData>();
        data->setData(format, bytes);
        return data;
    }
    static bool dragEnter(QWidget* target, const QMimeData* data)
    {
        QDragEnterEvent event(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        // The flag starts out cleared, so a true result means that the receiver accepted the
        // event.
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        return event.isAccepted();
    }
    // A drop as the desktop delivers it: the drag enters first. Returns
    // once the editor has the picture it reads from the drop on the pool.
    static bool drop(QWidget* target, const QMimeData* data, bool waitForPicture = true)
    {
        // The answer to the drag is ignored on purpose: the drop is sent even after a refusal,
        // which lets a test check that the drop itself is refused as well.
        dragEnter(target, data);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        event.setAccepted(false);
        QApplication::sendEvent(target, &event);
        // The target is a child widget, so the editor is found through its window. With
        // waitForPicture false the caller gets the editor as it is right after the drop, with the
        // read still open.
        if (auto* editor = qobject_cast<ZNewItemMainWindow*>(target->window()); editor && waitForPicture)
            editor->finishPictureRead();
        return event.isAccepted();
    }
    static QLabel* preview(ZNewItemMainWindow& editor) { return editor.settingsWidget->itemImage_label; }
    // Opens the preview's menu and hands it to `inspect` (which may trigger
    // an action); the menu is closed afterwards.
    static void withMenu(ZNewItemMainWindow& editor, const std::function<void(QMenu*)>& inspect)
    {
        // The hook has to be set before the event is sent, because the menu opens while the event
        // is handled. seen makes the helper fail when no menu came, in which case the checks
        // inside inspect would have been skipped unnoticed.
        bool seen = false;
        onNextMenu([&seen, inspect](QMenu* menu) {
            seen = true;
            inspect(menu);
            menu->close();
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), QPoint(40, 40));
        QApplication::sendEvent(preview(editor), &event);
        EXPECT_TRUE(seen) << "the menu opened";
    }
    // Triggers the named entry and then finishes the read that Paste Image starts. When the entry
    // is not found, the ASSERT leaves just the lambda, so withMenu still closes the menu.
    static void choose(ZNewItemMainWindow& editor, const QString& text)
    {
        withMenu(editor, [text](QMenu* menu) {
            QAction* action = actionNamed(menu, text);
            ASSERT_NE(action, nullptr);
            action->trigger();
        });
        editor.finishPictureRead();
    }
};

TEST_F(PictureExchange, ImageSuffixesAreKnownInAnyCase)
{
    // The suffix is passed without its dot and has to match as a whole, so "pn", "png " and ".png"
    // are refused although they come close.
    for (const char* yes : {"png", "JPG", "jpeg", "Tif", "tiff", "gif", "BMP", "webp"})
        EXPECT_TRUE(isImageSuffix(QString::fromLatin1(yes))) << yes;
    for (const char* no : {"", "heic", "svg", "pn", "png ", ".png", "jpgx", "env"})
        EXPECT_FALSE(isImageSuffix(QString::fromLatin1(no))) << no;
}

// ------------------------------------------------------------------ drops on the preview

TEST_F(PictureExchange, ThePreviewTakesPictureFilesAndDataAndRefusesOtherFiles)
{
    const QString folder = ZTest::scratchDir();
    const QString upper = writeFile(folder, QStringLiteral("photo.JPG"), encoded(sample(60, 30), "jpeg"));
    // The content is a valid PNG, so the refusal has to come from the suffix and not from a failed
    // decoding.
    const QString heic = writeFile(folder, QStringLiteral("photo.heic"), encoded(sample(60, 30), "png"));
    auto editor = editorOn(QStringLiteral("File"), QString());
    // A capture state is planted here so that the end of the test can see an accepted picture
    // clear it.
    editor->thumbState = {{QStringLiteral("page"), 2}};

    struct Case
    {
        const char* what;
        std::unique_ptr<QMimeData> data;
        bool accepted;
        QSize picture; // after the drop; empty: unchanged
    };
    Case cases[] = {
        {"upper-case suffix", fileDrag(upper), true, {60, 30}},
        {".heic file", fileDrag(heic), false, {}},
        {"picture data from a browser", bytesDrag(encoded(sample(20, 50), "png")), true, {20, 50}},
        {"a web address", nullptr, false, {}},
    };
    // The address ends in .png, so a look at the suffix alone would take it. It must be refused
    // because it does not name a local file.
    cases[3].data = std::make_unique<QMimeData>();
    cases[3].data->setText(QStringLiteral("https://example.org/cat.png"));
    for (Case& c : cases) {
        // An equal cacheKey shows that the pixmap was not replaced, not even by another of the
        // same size. The cases share one editor, so a refused drop has to leave the picture of the
        // case before it.
        const qint64 before = editor->itemPixmap.cacheKey();
        EXPECT_EQ(dragEnter(preview(*editor), c.data.get()), c.accepted) << c.what;
        EXPECT_EQ(drop(preview(*editor), c.data.get()), c.accepted) << c.what;
        if (c.picture.isEmpty())
            EXPECT_EQ(editor->itemPixmap.cacheKey(), before) << c.what;
        else
            EXPECT_EQ(editor->itemPixmap.size(), c.picture) << c.what;
    }
    EXPECT_TRUE(editor->thumbState.isEmpty()) << "a dropped picture carries no capture state";
    EXPECT_TRUE(editor->settingsWidget->alwaysOpenAtThisView_checkBox->isHidden());
    // A payload refused at the drag gives no message. Messages are for drops that were accepted
    // and then could not be read.
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(PictureExchange, HostilePicturesAreRefusedWithTheReasonAndChangeNothing)
{
    const QString folder = ZTest::scratchDir();
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* suffix;
    };
    // The suffixes are ones the preview accepts, so these cases get past the drop and fail in the
    // reader.
    const Case cases[] = {
        {"truncated PNG", truncatedPng(), "png"},
        {"50000 x 50000 PNG", pngBomb(), "png"},
        {"truncated JPEG", truncatedJpeg(), "jpg"},
        {"random bytes", randomBytes(), "png"},
    };
    auto editor = editorOn(QStringLiteral("File"), QString());
    // A good picture goes in first, so that there is something a failed read could wrongly replace
    // or clear.
    drop(preview(*editor), bytesDrag(encoded(sample(30, 30), "png")).get());
    ASSERT_EQ(editor->itemPixmap.size(), QSize(30, 30));
    const qint64 kept = editor->itemPixmap.cacheKey();
    for (const Case& c : cases) {
        const QString path = writeFile(folder, QStringLiteral("bad.") + QLatin1String(c.suffix), c.bytes);
        // As a dropped file, as dropped data and on the clipboard.
        prompt->asked.clear();
        // Accepted although the picture cannot be read: the drop is judged by the file's name, and
        // the failure follows as a message.
        EXPECT_TRUE(drop(preview(*editor), fileDrag(path).get())) << c.what;
        ASSERT_EQ(prompt->asked.size(), 1) << c.what;
        EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Image Load Failed"));
        EXPECT_TRUE(prompt->asked[0].text.startsWith(QStringLiteral("Could not load the dropped image:\n") + path))
            << prompt->asked[0].text.toStdString();
        // Takes the text after "Reason: " up to the end of its line. Without that marker section()
        // gives an empty string, so a missing reason fails the check; the wording is left open, as
        // it may differ between cases.
        const QString reason
            = prompt->asked[0].text.section(QStringLiteral("Reason: "), 1).section(QLatin1Char('\n'), 0, 0);
        EXPECT_FALSE(reason.trimmed().isEmpty()) << c.what;

        // The temporary mime data lives until the end of the statement, and drop() finishes the
        // read within it. The clipboard on the next line becomes the owner of its data, hence
        // release().
        drop(preview(*editor), bytesDrag(c.bytes).get());
        QGuiApplication::clipboard()->setMimeData(bytesDrag(c.bytes).release());
        editor->pasteImage();
        editor->finishPictureRead();
        // One message for each way in, in this order: file, data, clipboard. The list is cleared
        // at the start of each round, so the indexes start from 0 again.
        ASSERT_EQ(prompt->asked.size(), 3) << c.what;
        EXPECT_EQ(prompt->asked[1].title, QStringLiteral("Image Load Failed"));
        EXPECT_EQ(prompt->asked[2].title, QStringLiteral("Image Load Failed"));
        EXPECT_EQ(editor->itemPixmap.cacheKey(), kept) << c.what;
    }
}

TEST_F(PictureExchange, ANewItemFromADropTakesOnlyPicturesTheReaderAccepts)
{
    struct Case
    {
        const char* what;
        QByteArray bytes;
        QSize picture;
    };
    // The EXIF case goes in as 30 by 20 and must come out as 20 by 30, so the rotation has been
    // applied to the picture. An empty size stands for no picture.
    const Case cases[] = {
        {"a PNG", encoded(sample(30, 20), "png"), {30, 20}},
        {"a JPEG turned by EXIF", jpegTurnedByExif(30, 20), {20, 30}},
        {"50000 x 50000 PNG", pngBomb(), {}},
        {"random bytes", randomBytes(), {}},
    };
    for (const Case& c : cases) {
        const auto data = bytesDrag(c.bytes, QStringLiteral("image/png"));
        ZNewItemMainWindow editor(nullptr, data.get());
        editor.finishPictureRead();
        // A null pixmap reports 0 by 0, while a default QSize is -1 by -1, so the empty size is
        // translated before the comparison.
        EXPECT_EQ(editor.itemPixmap.size(), c.picture.isEmpty() ? QSize(0, 0) : c.picture) << c.what;
    }
}

// A picture dropped, pasted or brought by the drop that opened a new item
// is read on the pool: the editor answers before it comes, and a save made
// before it came waits for it and keeps it, encoded on the pool too.
TEST_F(PictureExchange, GivenPicturesAreReadOffTheWindowsThreadAndASaveBeforeTheyCameKeepsThem)
{
    const QImage given = sample(90, 46);
    const QString file = writeFile(ZTest::scratchDir(), QStringLiteral("given.png"), encoded(given, "png"));
    struct Case
    {
        const char* what;
        // Returns the editor straight after the picture was given, without finishing the read,
        // which is why the drops below pass false.
        std::function<std::unique_ptr<ZNewItemMainWindow>()> give;
    };
    const Case cases[] = {
        {"picture data dropped",
            [this] {
                auto editor = editorOn(QStringLiteral("None"), QString());
                drop(preview(*editor), bytesDrag(encoded(sample(90, 46), "png")).get(), false);
                return editor;
            }},
        {"picture file dropped",
            [this, &file] {
                auto editor = editorOn(QStringLiteral("None"), QString());
                drop(preview(*editor), fileDrag(file).get(), false);
                return editor;
            }},
        {"pasted",
            [this] {
                auto editor = editorOn(QStringLiteral("None"), QString());
                QGuiApplication::clipboard()->setMimeData(bytesDrag(encoded(sample(90, 46), "png")).release());
                editor->pasteImage();
                return editor;
            }},
        {"the drop of a new item",
            [] {
                // The mime data is destroyed when this lambda returns, possibly before the read is
                // done, so the read cannot lean on it.
                const auto data = bytesDrag(encoded(sample(90, 46), "png"));
                return std::make_unique<ZNewItemMainWindow>(nullptr, data.get());
            }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count covers encodes on this thread alone, so one done on the pool leaves it as it
        // was.
        const int encodesHere = ZItem::tierEncodesOnThisThread();
        const std::unique_ptr<ZNewItemMainWindow> editor = c.give();
        EXPECT_TRUE(editor->itemPixmap.isNull()) << "the picture came before the editor answered";
        // The spy has to exist before the click, because the save emits the signal; its argument
        // is the new item, whose filename leads to the saved file.
        QSignalSpy added(editor.get(), &ZNewItemMainWindow::addNewItem);
        ItemEditorTest::setValueOf(*editor, QStringLiteral("Title"), QStringLiteral("Given %1").arg(++round));
        editor->okButton->click();
        EXPECT_EQ(ZItem::tierEncodesOnThisThread(), encodesHere) << "the picture was encoded on the window's thread";
        ASSERT_EQ(added.size(), 1);
        const auto item = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
        const QDir items = libraryFolder(QStringLiteral("itm"));
        // Loaded back from the folder, so the check covers what was written and not what the
        // editor still holds in memory.
        const std::shared_ptr<ZItem> saved = ZItem::loadFromDir(items, item->filename);
        ASSERT_TRUE(saved);
        const QImage picture = saved->fullImage(items);
        ASSERT_EQ(picture.size(), given.size());
        // The points lie towards opposite corners of the 90 by 46 picture, and near() leaves room
        // for small colour differences from encoding.
        for (const QPoint at : {QPoint(5, 5), QPoint(85, 40)})
            EXPECT_TRUE(EditorsTest::near(picture.pixelColor(at), given.pixelColor(at)))
                << picture.pixelColor(at).name().toStdString();
    }
    EXPECT_TRUE(prompt->asked.isEmpty());
}

TEST_F(PictureExchange, PayloadsOver256MiBAreRefusedUndecoded)
{
    auto editor = editorOn(QStringLiteral("File"), QString());
    // One byte over the limit is the smallest payload that has to be refused.
    QByteArray huge(ZPictureReader::MaxPayloadBytes + 1, '\0');
    const QByteArray png = encoded(sample(10, 10), "png");
    huge.replace(0, png.size(), png); // a valid picture at the front does not help
    auto data = bytesDrag(huge);
    huge.clear();
    drop(preview(*editor), data.get());
    ASSERT_EQ(prompt->asked.size(), 1);
    // A message that names the limit shows that the size decided, and not a failed decoding.
    EXPECT_TRUE(prompt->asked[0].text.contains(QStringLiteral("256 MiB")));
    EXPECT_TRUE(editor->itemPixmap.isNull());
}

// ------------------------------------------------------------------ drops on the target field

TEST_F(PictureExchange, TheTargetFieldTakesLocalFilesOnly)
{
    const QString file = writeFile(ZTest::scratchDir(), QStringLiteral("report.pdf"), "%PDF");
    auto editor = editorOn(QStringLiteral("Document/E-Book"), QStringLiteral("old.pdf"));
    QLineEdit* field = editor->settingsWidget->itemTargetPath_lineEdit;

    auto web = std::make_unique<QMimeData>();
    web->setText(QStringLiteral("https://example.org/page"));
    // The field accepts text before it is known to name a file. An address or plain words are
    // therefore accepted and then leave the field as it was, while data without text is refused at
    // the drag.
    EXPECT_TRUE(dragEnter(field, web.get()));
    EXPECT_TRUE(drop(field, web.get()));
    EXPECT_EQ(field->text(), QStringLiteral("old.pdf"));

    auto words = std::make_unique<QMimeData>();
    words->setText(QStringLiteral("just some words"));
    EXPECT_TRUE(drop(field, words.get()));
    EXPECT_EQ(field->text(), QStringLiteral("old.pdf"));

    auto noText = bytesDrag(encoded(sample(5, 5), "png"));
    EXPECT_FALSE(dragEnter(field, noText.get()));
    EXPECT_FALSE(drop(field, noText.get()));

    // Set after the drops that change nothing, so that its clearing can be put down to the file
    // drop.
    editor->thumbState = {{QStringLiteral("page"), 4}};
    EXPECT_TRUE(drop(field, fileDrag(file).get()));
    // The field receives the plain path, not the file URL that the drag carried.
    EXPECT_EQ(field->text(), file);
    EXPECT_TRUE(editor->thumbState.isEmpty()) << "the target type's set-up ran again";
}

// ------------------------------------------------------------------ the preview's menu

TEST_F(PictureExchange, CopyIsDisabledWithoutAPictureAndPasteOnlyWithOneOnTheClipboard)
{
    auto editor = editorOn(QStringLiteral("File"), QString());
    QGuiApplication::clipboard()->clear();
    withMenu(*editor, [](QMenu* menu) {
        ASSERT_EQ(menu->actions().size(), 3);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Copy Image"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Paste Image"));
        EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Save Image"));
        EXPECT_FALSE(menu->actions()[0]->isEnabled());
        EXPECT_FALSE(menu->actions()[1]->isEnabled());
        // Save Image stays enabled without a picture; trying it then ends in a failure message, as
        // the last test shows.
        EXPECT_TRUE(menu->actions()[2]->isEnabled());
    });

    QGuiApplication::clipboard()->setImage(sample(70, 35));
    choose(*editor, QStringLiteral("Paste Image"));
    EXPECT_EQ(editor->itemPixmap.size(), QSize(70, 35));

    // The clipboard is emptied so that the image read from it below must come from Copy Image.
    QGuiApplication::clipboard()->clear();
    withMenu(*editor, [](QMenu* menu) {
        EXPECT_TRUE(actionNamed(menu, QStringLiteral("Copy Image"))->isEnabled());
        actionNamed(menu, QStringLiteral("Copy Image"))->trigger();
    });
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), QSize(70, 35));
    EXPECT_EQ(copied.pixelColor(60, 30), QColor(Qt::red));
}

TEST_F(PictureExchange, SavingAsksBeforeOverwritingAndWritesThePictureInItsSuffixFormat)
{
    const QString folder = ZTest::scratchDir();
    auto editor = editorOn(QStringLiteral("File"), QString());
    QGuiApplication::clipboard()->setImage(sample(64, 32));
    editor->pasteImage();
    editor->finishPictureRead();

    const QString existing = writeFile(folder, QStringLiteral("keep.png"), "old bytes");
    // Two kinds of answer are queued: the path for the file dialog and the reply to the overwrite
    // question that follows it.
    prompt->fileAnswers = {{existing}};
    prompt->answers = {ZPrompt::No};
    choose(*editor, QStringLiteral("Save Image"));
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked[0].title, QStringLiteral("Do you want to overwrite?"));
    EXPECT_EQ(prompt->asked[0].text,
        QStringLiteral("The file: ") + existing + QStringLiteral(" already exists. Would you like to overwrite?"));
    EXPECT_EQ(ZTest::readAll(existing), QByteArray("old bytes"));
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests[0].caption, QStringLiteral("Save Image"));
    EXPECT_EQ(prompt->fileRequests[0].filter,
        QStringLiteral("Image Files (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp)"));

    struct Case
    {
        const char* name;
        QByteArray format;
    };
    // The suffix decides the format, and out.JPG must give jpeg in spite of its capitals.
    for (const Case& c : {Case{"out.png", "png"}, Case{"out.JPG", "jpeg"}, Case{"out.webp", "webp"}}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        prompt->fileAnswers = {{path}};
        editor->saveImage();
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.format) << c.name;
        EXPECT_EQ(reader.read().size(), QSize(64, 32)) << c.name;
    }
    // Cleared so that the count below covers this save alone: one question and no failure message.
    prompt->asked.clear();
    prompt->fileAnswers = {{existing}};
    prompt->answers = {ZPrompt::Yes};
    editor->saveImage();
    EXPECT_EQ(QImage(existing).size(), QSize(64, 32));
    EXPECT_EQ(prompt->asked.size(), 1) << "only the question";
}

TEST_F(PictureExchange, AFailedSaveIsReportedAndLeavesTheOldFileByteIdentical)
{
    const QString folder = ZTest::scratchDir();
    auto editor = editorOn(QStringLiteral("File"), QString());
    const QString existing = writeFile(folder, QStringLiteral("keep.png"), "old bytes");

    // No picture; a failing commit. A name without one of the filter's
    // suffixes gets the first (every save dialog's rule), so it is written.
    prompt->fileAnswers = {{folder + QStringLiteral("/none.png")}};
    // No picture has been given yet, so this save has to fail without creating the file. It leaves
    // the first title in the list checked at the end.
    editor->saveImage();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/none.png")));

    QGuiApplication::clipboard()->setImage(sample(16, 16));
    editor->pasteImage();
    editor->finishPictureRead();
    // The suffix is appended and does not replace what is there: odd.xyz becomes odd.xyz.png, and
    // plain becomes plain.png.
    for (const QString& name : {QStringLiteral("odd.xyz"), QStringLiteral("plain")}) {
        prompt->fileAnswers = {{folder + QLatin1Char('/') + name}};
        editor->saveImage();
        EXPECT_FALSE(QFile::exists(folder + QLatin1Char('/') + name)) << name.toStdString();
        EXPECT_EQ(QImageReader(folder + QLatin1Char('/') + name + QStringLiteral(".png")).format(), QByteArray("png"))
            << name.toStdString();
    }
    // QSaveFile writes to a temporary file and replaces the target on commit, so a commit that
    // fails must leave the old bytes in place.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    prompt->fileAnswers = {{existing}};
    prompt->answers = {ZPrompt::Yes};
    editor->saveImage();
    // The hook is taken out before the checks, so that later saves commit normally whatever the
    // checks find.
    ZTestHooks::setAtomicCommitStep(nullptr);
    EXPECT_EQ(ZTest::readAll(existing), QByteArray("old bytes"));

    QStringList titles;
    for (const ZPrompt::Message& message : prompt->asked)
        titles.append(message.title);
    // In order: the save without a picture, the overwrite question, and the failed commit. The two
    // saves with unlisted suffixes succeeded and add nothing.
    EXPECT_EQ(titles, (QStringList{"Save Image Failed", "Do you want to overwrite?", "Save Image Failed"}));
    EXPECT_TRUE(prompt->asked.last().text.contains(existing));
}

} // namespace
