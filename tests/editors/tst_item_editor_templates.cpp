// Saving the item form as a template: inherit or detach, the cycle warning,
// template mode's "Save As..." and a failed write.

#include "EditorsTestSupport.h"
#include "ItemEditorTestSupport.h"
#include "ZAtomicFile.h"
#include "ZItem.h"
#include "ZNewItemMainWindow.h"
#include "ZNewItemSettingsWidget.h"
#include "ZPictureCache.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace ItemEditorTest;

namespace {

// Saved values are keyed by field uuid, while setValueOf takes the label shown on the form. These
// two constants bridge the gap when a test reads a stored record.
const QString TitleUuid = QString::fromLatin1(ZItem::TitleFieldUuid);
const QString DescriptionUuid = QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8");

// Takes the bare template name and adds the suffix itself, so passing "Child.itm" would give
// "Child.itm.itm".
QString templateFile(const QString& name)
{
    return ZItem::templateDir().filePath(name + QStringLiteral(".itm"));
}

// The template as an independent reader sees it on disk.
std::shared_ptr<ZItem> rereadTemplate(const QString& name)
{
    // The store is cleared before the load, so that the answer comes from the file and not from a
    // record the editor left in memory.
    keepSaved(templateFile(name));
    ZItem::clearTemplateStore();
    return ZItem::loadFromDir(ZItem::templateDir(), name);
}

// Reads the record's own values, not inherited ones. A field's value is a list and the first entry
// is taken. A missing uuid falls through as an empty list and ends as an empty string, so absent
// and blank look alike here; tests that must tell them apart ask datatagValues.contains instead.
QString textOf(const ZItem& record, const QString& uuid)
{
    return record.datatagValues.value(uuid).toList().value(0).toString();
}

// Each test starts from a reset library and scripts its dialogs through prompt. The commit hook is
// process-wide state, so TearDown removes it even after a failed assertion; left in place, it
// would make the template writes of later tests fail too.
class ItemEditorTemplates : public ::testing::Test
{
protected:
    void SetUp() override { resetLibrary(); }
    void TearDown() override { ZTestHooks::setAtomicCommitStep(nullptr); }

    // A template `name` saved from a new item's form, inheriting from `parent` when given.
    void saveFormTemplate(const QString& name, const QString& description, const QString& parent = QString())
    {
        // The parent is loaded before the fields are set, so that the name and description given
        // here have the last word over what the parent filled in.
        ZNewItemMainWindow editor(nullptr);
        if (!parent.isEmpty())
            editor.loadFromTemplate(templateFile(parent));
        setValueOf(editor, QStringLiteral("Title"), name);
        setValueOf(editor, QStringLiteral("Description"), description);
        // The answer carries no suffix, yet the tests find the result through templateFile: the
        // save adds ".itm" to a bare name.
        prompt->fileAnswers = {{ZItem::templateDir().filePath(name)}};
        editor.saveAsTemplateAction->trigger();
        // Forget the dialogs of this setup, so that a test counting messages or file requests sees
        // its own. The choice requests are not cleared: a new item's form raises none, even with a
        // parent, and the cycle test depends on that.
        prompt->asked.clear();
        prompt->fileRequests.clear();
    }

    // An item placed somewhere that inherits from `templ`.
    static std::shared_ptr<ZItem> itemInheriting(const QString& templ)
    {
        // The item is on disk before an editor opens it. The check is an EXPECT because gtest's
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        auto item = std::make_shared<ZItem>(labelledItem(QStringLiteral("Thing"), QStringLiteral("Thing")));
        // A reference is the bare template name, with neither folder nor suffix.
        item->templateRef = templ;
        EXPECT_TRUE(item->saveToDir(libraryFolder(QStringLiteral("itm"))));
        return item;
    }

    // Answers are queued here before the action that opens the dialog, and the requests are read
    // back afterwards. As a fixture member it outlives the editors, which are locals of the test
    // bodies.
    EditorsTest::ScriptedPrompt prompt;
};

// With no parent behind the form there is nothing to inherit from or detach from: one file dialog,
// no choice box, then one confirmation.
TEST_F(ItemEditorTemplates, ANewItemsFormIsSavedAsAStandaloneTemplateWithoutAQuestion)
{
    ZNewItemMainWindow editor(nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Notes"));
    prompt->fileAnswers = {{ZItem::templateDir().filePath(QStringLiteral("Notes"))}};
    editor.saveAsTemplateAction->trigger();
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.at(0).caption, QStringLiteral("Save as Template"));
    EXPECT_EQ(prompt->fileRequests.at(0).filter, QStringLiteral("Zelmor Item (*.itm)"));
    EXPECT_EQ(QDir(prompt->fileRequests.at(0).directory), ZItem::templateDir());
    EXPECT_TRUE(prompt->choiceRequests.isEmpty());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Template Saved"));
    EXPECT_EQ(prompt->asked.at(0).text, QStringLiteral("Template \"Notes\" saved successfully."));
    // The confirmation alone proves little, so the file is read back: no parent reference, and the
    // title typed into the form.
    const auto reread = rereadTemplate(QStringLiteral("Notes"));
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->templateRef.isEmpty());
    EXPECT_EQ(textOf(*reread, TitleUuid), QStringLiteral("Notes"));
}

// The parent comes from loadFromTemplate alone. No choice is scripted, since prefilling a new form
// already settles that the result inherits.
TEST_F(ItemEditorTemplates, AFormPrefilledFromATemplateSavesATemplateInheritingFromIt)
{
    saveFormTemplate(QStringLiteral("T"), QStringLiteral("Shared"));
    saveFormTemplate(QStringLiteral("Child"), QStringLiteral("Own"), QStringLiteral("T"));
    const auto reread = rereadTemplate(QStringLiteral("Child"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->templateRef, QStringLiteral("T"));
}

// One answer to the inherit-or-detach box and what must follow from it. When written is false the
// test returns early, and the last three fields are not looked at.
struct ChoiceCase
{
    const char* name;
    // Index into the buttons of the box: 0 inherits, 1 detaches, and -1 is a box dismissed without
    // a choice.
    int answer;
    bool written;
    QString templateRef;
    // Whether the saved file itself holds the description that equals the parent's, as opposed to
    // finding it through the parent.
    bool keepsSharedValue;
    QString message;
};

// The parameter comes in through WithParamInterface because the fixture already derives from
// testing::Test; TestWithParam would add a second Test base.
class ItemEditorInheritChoice : public ItemEditorTemplates, public ::testing::WithParamInterface<ChoiceCase>
{
};

// T gives the title "T" and the description "Shared". The form's title "Mine" differs and is
// stored either way. Its description equals T's, so inheriting leaves it out of the file and
// detaching writes it.
TEST_P(ItemEditorInheritChoice, InheritDropsWhatTheParentGivesDetachKeepsItCancelWritesNothing)
{
    const ChoiceCase& c = GetParam();
    saveFormTemplate(QStringLiteral("T"), QStringLiteral("Shared"));
    ZNewItemMainWindow editor(itemInheriting(QStringLiteral("T")), nullptr, nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Mine"));
    setValueOf(editor, QStringLiteral("Description"), QStringLiteral("Shared"));
    // This answer already ends in ".itm", and the file must still be Child.itm, without a doubled
    // suffix.
    prompt->fileAnswers = {{ZItem::templateDir().filePath(QStringLiteral("Child.itm"))}};
    prompt->choiceAnswers = {c.answer};
    editor.saveAsTemplateAction->trigger();

    ASSERT_EQ(prompt->choiceRequests.size(), 1);
    const ZPrompt::ChoiceRequest& box = prompt->choiceRequests.at(0);
    EXPECT_EQ(box.title, QStringLiteral("Save as Template"));
    EXPECT_EQ(
        box.text, QStringLiteral("This template inherits from \"T\".\n\nHow would you like to save the new template?"));
    EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("Inherit from \"T\""), QStringLiteral("Detach (standalone)")}));
    EXPECT_EQ(box.defaultIndex, 0);
    // Checked ahead of the early return, so that the cancel case also proves that no file
    // appeared.
    ASSERT_EQ(QFile::exists(templateFile(QStringLiteral("Child"))), c.written);
    if (!c.written) {
        EXPECT_TRUE(prompt->asked.isEmpty());
        return;
    }
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).text, c.message);
    const auto reread = rereadTemplate(QStringLiteral("Child"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->templateRef, c.templateRef);
    EXPECT_EQ(textOf(*reread, TitleUuid), QStringLiteral("Mine"));
    // The raw map is asked here, since the effective value below is "Shared" in both cases and
    // cannot show where it is stored.
    EXPECT_EQ(reread->datatagValues.contains(DescriptionUuid), c.keepsSharedValue);
    // Inherited or own, the effective value is the same.
    EXPECT_EQ(
        reread->effectiveDatatagValues().value(DescriptionUuid).toList().value(0).toString(), QStringLiteral("Shared"));
}

// The names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Answers, ItemEditorInheritChoice,
    ::testing::Values(ChoiceCase{"inherit", 0, true, QStringLiteral("T"), false,
                          QStringLiteral("Template \"Child\" saved successfully. (inherits from \"T\")")},
        ChoiceCase{"detach", 1, true, QString(), true, QStringLiteral("Template \"Child\" saved successfully.")},
        ChoiceCase{"cancel", -1, false, QString(), false, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

class ItemEditorTemplateCycle : public ItemEditorTemplates, public ::testing::WithParamInterface<const char*>
{
};

// The chain is item, T, P. Saving as "T" would make T its own parent; saving as "P" would make P
// inherit from T, which inherits from P. Either way the parent is dropped and the template is
// still written.
TEST_P(ItemEditorTemplateCycle, SavingUnderTheNameOfTheParentOrAnAncestorWarnsAndSavesStandalone)
{
    const QString name = QString::fromLatin1(GetParam());
    saveFormTemplate(QStringLiteral("P"), QStringLiteral("From P"));
    saveFormTemplate(QStringLiteral("T"), QStringLiteral("From T"), QStringLiteral("P"));
    // Without this link the "P" case would hold no cycle and would test nothing.
    ASSERT_EQ(rereadTemplate(QStringLiteral("T"))->templateRef, QStringLiteral("P"));
    ZNewItemMainWindow editor(itemInheriting(QStringLiteral("T")), nullptr, nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Again"));
    prompt->fileAnswers = {{ZItem::templateDir().filePath(name)}};
    editor.saveAsTemplateAction->trigger();
    // Inheriting is ruled out, so the choice box is skipped. Two messages come instead, the
    // warning being the first.
    EXPECT_TRUE(prompt->choiceRequests.isEmpty());
    ASSERT_EQ(prompt->asked.size(), 2);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save as Template"));
    EXPECT_EQ(prompt->asked.at(0).text,
        QStringLiteral("Cannot inherit from \"T\" — it already inherits from \"%1\", which would create a cycle. "
                       "Saving as standalone.")
            .arg(name));
    const auto reread = rereadTemplate(name);
    ASSERT_NE(reread, nullptr);
    // The empty reference is what breaks the loop. Saved as "T", T now stands alone; saved as "P",
    // T still leads to P and the chain stops there.
    EXPECT_TRUE(reread->templateRef.isEmpty());
    EXPECT_EQ(textOf(*reread, TitleUuid), QStringLiteral("Again"));
    // The chain that follows from the item ends: no template names itself through others.
    EXPECT_LE(ZItem::templateChain(QStringLiteral("T"), 0).size(), 2);
}

// "T" is the item's direct parent, "P" the ancestor one step further up.
INSTANTIATE_TEST_SUITE_P(Names, ItemEditorTemplateCycle, ::testing::Values("T", "P"));

// Constructing the editor from a file path opens it in template mode. Save As then behaves as an
// export: T2 is written while the window stays on T with its edits unsaved.
TEST_F(ItemEditorTemplates, TemplateModeSaveAsWritesANewTemplateAndKeepsEditingTheOpenedOne)
{
    saveFormTemplate(QStringLiteral("P"), QStringLiteral("From P"));
    saveFormTemplate(QStringLiteral("T"), QStringLiteral("From T"), QStringLiteral("P"));
    const QByteArray bytes = ZTest::readAll(templateFile(QStringLiteral("T")));
    ZNewItemMainWindow editor(templateFile(QStringLiteral("T")), nullptr);
    EXPECT_FALSE(editor.saveAsTemplateAction->isVisible());
    EXPECT_EQ(editor.saveAsButton->text(), QStringLiteral("Save As..."));
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Variant"));
    // Marked as edited, so that the modified flag checked at the end shows that Save As did not
    // count as saving T.
    editor.setDirtyBaseline(true);
    prompt->fileAnswers = {{ZItem::templateDir().filePath(QStringLiteral("T2"))}};
    prompt->choiceAnswers = {0};
    editor.saveAsButton->click();
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    EXPECT_EQ(prompt->fileRequests.at(0).caption, QStringLiteral("Save Template As"));
    ASSERT_EQ(prompt->choiceRequests.size(), 1);
    // The parent on offer is P, the one T inherits from, and not T itself: T2 becomes a sibling of
    // T.
    EXPECT_EQ(prompt->choiceRequests.at(0).buttons.value(0), QStringLiteral("Inherit from \"P\""));
    const auto reread = rereadTemplate(QStringLiteral("T2"));
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(reread->templateRef, QStringLiteral("P"));
    EXPECT_EQ(textOf(*reread, TitleUuid), QStringLiteral("Variant"));
    EXPECT_EQ(editor.templatePath(), templateFile(QStringLiteral("T")));
    // The "[*]" is Qt's placeholder for the modified marker, and windowTitle() returns it
    // unreplaced.
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Editing Template: T[*]"));
    EXPECT_TRUE(editor.isWindowModified());
    EXPECT_EQ(ZTest::readAll(templateFile(QStringLiteral("T"))), bytes);
}

TEST_F(ItemEditorTemplates, AFailedTemplateWriteWarnsAndLeavesTheOldFileByteIdentical)
{
    saveFormTemplate(QStringLiteral("Notes"), QStringLiteral("Old"));
    const QByteArray bytes = ZTest::readAll(templateFile(QStringLiteral("Notes")));
    ZNewItemMainWindow editor(nullptr);
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Notes"));
    setValueOf(editor, QStringLiteral("Description"), QStringLiteral("New"));
    // Installed after the first save, which has to succeed. QSaveFile writes to a temporary file
    // and replaces the target at commit, so a commit step that fails leaves the old bytes in
    // place.
    ZTestHooks::setAtomicCommitStep([](QSaveFile&) { return false; });
    prompt->fileAnswers = {{templateFile(QStringLiteral("Notes"))}};
    editor.saveAsTemplateAction->trigger();
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.at(0).title, QStringLiteral("Save as Template Failed"));
    EXPECT_FALSE(prompt->asked.at(0).text.isEmpty());
    EXPECT_EQ(ZTest::readAll(templateFile(QStringLiteral("Notes"))), bytes);
}

} // namespace

namespace {

// Looks at the item handed over by the signal, before any file is involved: it already lacks the
// description that equals the template's.
TEST_F(ItemEditorTemplates, ANewItemFromATemplateKeepsOnlyTheValuesOfItsOwnInMemory)
{
    saveFormTemplate(QStringLiteral("T"), QStringLiteral("Shared"));
    ZNewItemMainWindow editor(nullptr);
    editor.loadFromTemplate(templateFile(QStringLiteral("T")));
    setValueOf(editor, QStringLiteral("Title"), QStringLiteral("Mine"));
    // The spy has to exist before the click, since it records just the emissions that follow its
    // creation.
    QSignalSpy added(&editor, &ZNewItemMainWindow::addNewItem);
    editor.okButton->click();
    ASSERT_EQ(added.size(), 1);
    const auto item = added.at(0).at(0).value<std::shared_ptr<ZItem>>();
    EXPECT_EQ(item->templateRef, QStringLiteral("T"));
    EXPECT_EQ(textOf(*item, TitleUuid), QStringLiteral("Mine"));
    // The template's own value is followed from the template, not copied.
    EXPECT_FALSE(item->datatagValues.contains(DescriptionUuid));
    // Asking for the effective value follows templateRef to T, where "Shared" is found.
    EXPECT_EQ(
        item->effectiveDatatagValues().value(DescriptionUuid).toList().value(0).toString(), QStringLiteral("Shared"));
}

// A new item from a template shows the template's picture once it is read
// on the pool; a picture given meanwhile stays and a window closed before
// it comes is not reached.
TEST_F(ItemEditorTemplates, ANewItemFromATemplateShowsItsPictureReadOnThePool)
{
    ZItem look;
    look.filename = QStringLiteral("Look");
    look.datatagFilename = QStringLiteral("standard");
    // One flat colour and an uncommon size make the picture recognisable later: 240 x 120 red is
    // the template's, 50 x 50 green is the one given by hand.
    QImage red(240, 120, QImage::Format_RGB32);
    red.fill(Qt::red);
    look.image = red;
    look.hasImage = true;
    look.imageChanged = true;
    ASSERT_TRUE(look.saveToDir(ZItem::templateDir()));
    // Empties the template store and the picture cache, so that the next editor has to read the
    // picture again. Otherwise a later case could find it ready and never pass through the waiting
    // state.
    const auto fresh = [] {
        ZItem::clearTemplateStore();
        ZPictureCache::instance().clear();
    };

    fresh();
    ZNewItemMainWindow editor(nullptr);
    // The counter belongs to the calling thread, so an unchanged value after the picture arrived
    // means it was decoded elsewhere.
    const int decodesHere = ZPictureCache::decodesOnThisThread();
    editor.loadFromTemplate(templateFile(QStringLiteral("Look")));
    // No events have been processed since the load, so this holds however quickly the pool
    // finishes.
    EXPECT_TRUE(editor.itemPixmap.isNull()) << "the picture came before it was read";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.itemPixmap.isNull(); }, 10000));
    EXPECT_EQ(ZPictureCache::decodesOnThisThread(), decodesHere) << "a picture was decoded on the window's thread";
    EXPECT_EQ(editor.itemPixmap.size(), QSize(240, 120));
    // The centre pixel is compared with bounds rather than exactly, which leaves room for small
    // colour shifts on the way through the stored file.
    const QColor middle = editor.itemPixmap.toImage().pixelColor(120, 60);
    EXPECT_TRUE(middle.red() > 240 && middle.green() < 16 && middle.blue() < 16) << middle.name().toStdString();
    EXPECT_FALSE(editor.settingsWidget->itemImage_label->pixmap().isNull()) << "the preview shows it";

    // A picture given before the template's comes stays.
    fresh();
    ZNewItemMainWindow given(nullptr);
    given.loadFromTemplate(templateFile(QStringLiteral("Look")));
    QPixmap green(50, 50);
    green.fill(Qt::green);
    given.itemPixmap = green;
    // First let the read finish, then run the events that deliver it. The size check means
    // something only after the late picture has had its chance to replace the green one.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(given.itemPixmap.size(), QSize(50, 50));

    // Saved before it comes: the save waits for it, and the item has it.
    fresh();
    ZNewItemMainWindow hurried(nullptr);
    hurried.loadFromTemplate(templateFile(QStringLiteral("Look")));
    ZItem record;
    // No events run between the load and this call, so the call itself has to wait for the picture
    // and take it in.
    hurried.populateItemFromUI(&record);
    EXPECT_EQ(hurried.itemPixmap.size(), QSize(240, 120)) << "the save went on without the template's picture";

    // Closed before it comes: nothing is reached.
    fresh();
    // Allocated on the heap so that it can be deleted at a chosen moment, while the read may still
    // be under way. The pool and the event queue are then drained; there is no value to compare,
    // and reaching the end without a crash is the result.
    auto* closed = new ZNewItemMainWindow(nullptr);
    closed->loadFromTemplate(templateFile(QStringLiteral("Look")));
    delete closed;
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

} // namespace
