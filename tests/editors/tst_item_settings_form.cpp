/*
 * Drives the controls of ZNewItemSettingsWidget and checks which others become visible, enabled,
 * ticked or relabelled in response. A shared fixture puts the form in a shown host window, whose
 * modified flag tells whether an edit was noticed, and file dialogs are answered by a scripted
 * prompt. Two tables run one test body over many inputs, one for the target type and one for the
 * target path. The other tests follow a single behaviour through several steps, where each step
 * starts from the state the last one left.
 */
#include "EditorsTestSupport.h"
#include "ZColorSchemeSource.h"
#include "ZContrast.h"
#include "ZNewItemSettingsWidget.h"
#include "ZTestHooks.h"
#include "ZTheme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>

namespace {

class ItemSettingsForm : public ::testing::Test
{
protected:
    // The host is shown because isVisible() is false for a widget while an ancestor is hidden. The
    // modified flag is cleared last, so a later true comes from the test's own edits and not from
    // building the form.
    void SetUp() override
    {
        form = new ZNewItemSettingsWidget(&host);
        host.show();
        host.setWindowModified(false);
    }
    // Takes the row in the combo box. Choosing the current row again changes nothing and sends no
    // change signal, so a test that needs the reaction must come from another row.
    void chooseType(int index) { form->itemTargetType_comboBox->setCurrentIndex(index); }

    // Declared before the host, so it is destroyed after it, and the form has a prompt for its
    // whole life.
    EditorsTest::ScriptedPrompt prompt;
    QWidget host;
    // Owned by host as its child widget, so the fixture doesn't delete it.
    ZNewItemSettingsWidget* form = nullptr;
};

// What the form must show for one target type. The filter is the one expected after passing
// through File, and inApp and inlineText are compared only when openMode is true, which is why the
// other rows leave them empty.
struct TypeCase
{
    const char* name;
    int index;
    bool path;
    bool browse;
    const char* filter;
    bool openMode;
    const char* inApp;
    const char* inlineText;
    bool pdfRow;
    bool searchScope;
};

class ItemSettingsTypes : public ItemSettingsForm, public ::testing::WithParamInterface<TypeCase>
{
};

// Going to 6 first makes the step to 0 a real change even if the form already stands at 0. The
// website row shows the effect: 6 sets the model filter, 0 replaces it with All Files, and 1 names
// none, so All Files remains.
TEST_P(ItemSettingsTypes, ShowWhatTheTargetTypeNeeds)
{
    const TypeCase& c = GetParam();
    chooseType(6); // through File, so the filter it leaves is known
    chooseType(0);
    chooseType(c.index);
    EXPECT_EQ(form->itemTargetPath_lineEdit->isEnabled(), c.path);
    EXPECT_EQ(form->itemTargetPathBrowse_pushButton->isEnabled(), c.browse);
    EXPECT_EQ(form->fileFilter, QLatin1String(c.filter));
    EXPECT_EQ(form->openMode_block->isVisible(), c.openMode);
    if (c.openMode) {
        EXPECT_EQ(form->openWithZelmor_radioButton->text(), QLatin1String(c.inApp));
        EXPECT_EQ(form->playInline_checkBox->text(), QLatin1String(c.inlineText));
    }
    EXPECT_EQ(form->pdf_row->isVisible(), c.pdfRow);
    EXPECT_EQ(form->searchLimit_checkBox->isVisible(), c.searchScope);
    // Choosing a type counts as an edit, so the host must now be marked as modified.
    EXPECT_TRUE(host.isWindowModified());
}

// The filter of a type that names none is the one the previous type left.
INSTANTIATE_TEST_SUITE_P(Table, ItemSettingsTypes,
    ::testing::Values(TypeCase{"file", 0, true, true, "All Files (*.*)", false, "", "", false, false},
        TypeCase{"website", 1, true, false, "All Files (*.*)", true, "Open with Zelmor Browser", "Open inline", false,
            false},
        TypeCase{
            "media", 2, true, true, "All Files (*.*)", true, "Open with Zelmor Player", "Play inline", false, false},
        TypeCase{"document", 3, true, true, "PDF/E-Books (*.pdf *.epub *.mobi)", true, "Open with Zelmor Reader",
            "Read inline", true, false},
        TypeCase{"none", 4, false, false, "All Files (*.*)", false, "", "", false, false},
        TypeCase{"itemSearch", 5, false, false, "All Files (*.*)", false, "", "", false, true},
        TypeCase{"model", 6, true, true, "3D Model Files (*.obj *.fbx *.gltf *.glb *.stl)", true,
            "Open with Zelmor Viewer", "View inline", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemSettingsForm, BrowseBeforeAnyTypeChangeHasNoFilterAndCancelKeepsThePath)
{
    // No answer is scripted for the first click, which stands for a cancelled dialog. The request
    // is still recorded, so its filter can be checked, and the path typed before must survive.
    form->itemTargetPath_lineEdit->setText(QStringLiteral("/keep/me"));
    form->itemTargetPathBrowse_pushButton->click();
    ASSERT_EQ(prompt->fileRequests.size(), 1);
    // The filter is set by a type change, and none has happened yet in this test.
    EXPECT_TRUE(prompt->fileRequests.at(0).filter.isEmpty());
    EXPECT_EQ(form->itemTargetPath_lineEdit->text(), QStringLiteral("/keep/me"));
    prompt->fileAnswers = {{QStringLiteral("/new/target.pdf")}};
    form->itemTargetPathBrowse_pushButton->click();
    EXPECT_EQ(form->itemTargetPath_lineEdit->text(), QStringLiteral("/new/target.pdf"));
}

// The counterpart to the website row of the table: the same type 1 ends with the e-book filter
// here because Document came before it and not File.
TEST_F(ItemSettingsForm, DocumentThenWebsiteKeepsTheEbookFilter)
{
    chooseType(3);
    chooseType(1);
    EXPECT_EQ(form->fileFilter, QStringLiteral("PDF/E-Books (*.pdf *.epub *.mobi)"));
    EXPECT_FALSE(form->itemTargetPathBrowse_pushButton->isEnabled());
}

// One target and the clip controls it must lead to. clipsEnabled counts only when clipsShown is
// true, and linkForced means that the link box is both ticked and locked.
struct MediaCase
{
    const char* name;
    int type;
    const char* target;
    bool clipsShown;
    bool clipsEnabled;
    bool linkForced;
};

class ItemSettingsMedia : public ItemSettingsForm, public ::testing::WithParamInterface<MediaCase>
{
};

// The type is set first and the path second, so the result comes from the form's reaction to the
// path text. For remoteMp4 the clip times are shown and enabled, the link box is ticked and
// locked, and the fixed view box is unticked and disabled.
TEST_P(ItemSettingsMedia, ClipTimesFollowTheTarget)
{
    const MediaCase& c = GetParam();
    chooseType(c.type);
    form->itemTargetPath_lineEdit->setText(QLatin1String(c.target));
    EXPECT_EQ(form->media_block->isVisible(), c.clipsShown);
    EXPECT_EQ(form->media_groupBox->isVisible(), c.clipsShown);
    if (c.clipsShown) {
        EXPECT_EQ(form->startTime_timeEdit->isEnabled(), c.clipsEnabled);
    }
    // One expected value covers both states: a forced link is ticked and can't be changed, while
    // any other target leaves the box unticked and free.
    EXPECT_EQ(form->linkOnly_checkBox->isChecked(), c.linkForced);
    EXPECT_EQ(form->linkOnly_checkBox->isEnabled(), !c.linkForced);
    if (c.linkForced) {
        EXPECT_FALSE(form->alwaysOpenAtThisView_checkBox->isChecked());
        EXPECT_FALSE(form->alwaysOpenAtThisView_checkBox->isEnabled());
    }
}

// Rows that differ in one respect mark the borders. A playlist address has no clip times but a
// single video on the same site has them, .MP4 in capitals still counts as a film, and a live
// stream shows the times but disables them.
INSTANTIATE_TEST_SUITE_P(Table, ItemSettingsMedia,
    ::testing::Values(MediaCase{"playlist", 1, "https://www.youtube.com/playlist?list=PL123", false, false, false},
        MediaCase{"singleVideo", 1, "https://www.youtube.com/watch?v=abcdefghijk", true, true, false},
        MediaCase{"shortLink", 1, "https://youtu.be/abcdefghijk", true, true, false},
        MediaCase{"otherSite", 1, "https://example.org/page", false, false, false},
        MediaCase{"remoteMp4", 1, "https://example.org/films/clip.MP4", true, true, true},
        MediaCase{"rtspStream", 2, "rtsp://camera.local/live", true, false, true},
        MediaCase{"localMedia", 2, "/home/me/song.flac", true, true, false},
        MediaCase{"documentNoClips", 3, "/home/me/book.pdf", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ItemSettingsForm, DefaultApplicationShowsTheMatchingNote)
{
    // Covers all seven types, so the types without a note are checked as well. Each round ends on
    // the other radio button, which makes the next setChecked(true) on the default one a real
    // toggle.
    for (int type = 0; type < 7; ++type) {
        chooseType(type);
        form->openWithDefault_radioButton->setChecked(true);
        EXPECT_EQ(form->vlcNote->isVisible(), type == 2) << type;
        EXPECT_EQ(form->pdfNote->isVisible(), type == 3) << type;
        form->openWithZelmor_radioButton->setChecked(true);
        EXPECT_FALSE(form->vlcNote->isVisible());
    }
}

// The notes under the open choices read at 4.5:1 on the form in both
// themes, measured on screen, and stay quieter than the form's own text,
// also after a switch while the form is open.
TEST_F(ItemSettingsForm, NotesReadInBothThemesAndStayQuiet)
{
    ZTestHooks::resetTheme(new ZFakeColorScheme(ZColorScheme::Light));
    // The theme mode is shared by the whole program. The guard sets it back to Light also when an
    // ASSERT leaves the test early, so later tests don't inherit Dark.
    const auto restore = qScopeGuard([] { ZTheme::setMode(ZTheme::Light); });
    struct Shown
    {
        const char* name;
        int type;
        // A pointer to member lets the table name a label before it is tied to a form;
        // form->*n.note picks the real one below.
        QLabel* ZNewItemSettingsWidget::*note;
    };
    const Shown notes[] = {
        {"media player", 2, &ZNewItemSettingsWidget::vlcNote},
        {"PDF reader", 3, &ZNewItemSettingsWidget::pdfNote},
    };
    // The second light round checks the switch back from dark on a form that stayed open, which
    // the first can't show.
    for (const bool dark : {false, true, false}) {
        ZTheme::setMode(dark ? ZTheme::Dark : ZTheme::Light);
        for (const Shown& n : notes) {
            chooseType(n.type);
            form->openWithDefault_radioButton->setChecked(true);
            ZTest::pump();
            QLabel* note = form->*n.note;
            ASSERT_TRUE(note->isVisible()) << n.name;
            QColor ground;
            // Also fills ground with the background colour, which the next check needs, so the
            // measurement has to come first.
            const double measured = ZTest::strongestContrast(note->grab().toImage(), QRect(), &ground);
            EXPECT_GE(measured, 4.5) << n.name << (dark ? " dark" : " light");
            // The upper bound to the 4.5 above: against the same background, the note must have
            // less contrast than the application's normal text.
            EXPECT_LT(ZTest::contrastRatio(note->palette().color(QPalette::WindowText), ground),
                ZTest::contrastRatio(QApplication::palette().color(QPalette::WindowText), ground))
                << n.name << " is as loud as the form";
            ZTest::keepScreenshot(host.grab().toImage(),
                QStringLiteral("item-settings-note-%1-%2").arg(n.type).arg(dark ? "dark" : "light"));
        }
    }
}

// The steps build on each other. Stop goes to 5 minutes and shows as a time; moving start to 8
// pushes stop up to 8, and equal times read as End of file. Setting stop to 2 would put it before
// the start, so it stays at 8.
TEST_F(ItemSettingsForm, StopTimeNeverPrecedesTheStartAndReadsEndOfFileWhenEqual)
{
    EXPECT_EQ(form->stopTime_timeEdit->text(), QStringLiteral("End of file"));
    form->stopTime_timeEdit->setTime(QTime(0, 5, 0));
    EXPECT_EQ(form->stopTime_timeEdit->text(), QStringLiteral("00:05:00"));
    form->startTime_timeEdit->setTime(QTime(0, 8, 0));
    EXPECT_EQ(form->stopTime_timeEdit->time(), QTime(0, 8, 0));
    EXPECT_EQ(form->stopTime_timeEdit->text(), QStringLiteral("End of file"));
    form->stopTime_timeEdit->setTime(QTime(0, 2, 0));
    EXPECT_EQ(form->stopTime_timeEdit->time(), QTime(0, 8, 0));
    EXPECT_TRUE(host.isWindowModified());

    // Moves stop away from the start first, so that deleting the selected text has something to
    // change. An emptied field falls back to the start time.
    form->stopTime_timeEdit->setTime(QTime(0, 9, 0));
    form->stopTime_timeEdit->setFocus();
    form->stopTime_timeEdit->selectAll();
    QTest::keyClick(form->stopTime_timeEdit, Qt::Key_Backspace);
    EXPECT_EQ(form->stopTime_timeEdit->time(), QTime(0, 8, 0));
    EXPECT_EQ(form->stopTime_timeEdit->text(), QStringLiteral("End of file"));
}

// A click on the box itself (its indicator), as a user makes it.
void clickBox(QCheckBox* box)
{
    // Six pixels in at half height lands on the indicator. The default target of mouseClick is the
    // widget's centre, which may miss the clickable part of a box stretched wider than its text.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Both boxes begin ticked. With the label off, the image is the last one left and a click must not
// untick it; the label can then be ticked again, which also gives back its position group.
TEST_F(ItemSettingsForm, OneOfImageAndLabelStaysTicked)
{
    clickBox(form->itemDisplayLabel_checkBox);
    ASSERT_FALSE(form->itemDisplayLabel_checkBox->isChecked());
    EXPECT_FALSE(form->labelPosition_groupBox->isEnabled());
    clickBox(form->itemDisplayImage_checkBox);
    EXPECT_TRUE(form->itemDisplayImage_checkBox->isChecked());
    clickBox(form->itemDisplayLabel_checkBox);
    EXPECT_TRUE(form->itemDisplayLabel_checkBox->isChecked());
    EXPECT_TRUE(form->labelPosition_groupBox->isEnabled());
}

TEST_F(ItemSettingsForm, InlineEnvironmentTicksTheImageAndLocksIt)
{
    form->envInline_radioButton->setChecked(true);
    EXPECT_TRUE(form->itemDisplayImage_checkBox->isChecked());
    EXPECT_FALSE(form->itemDisplayImage_checkBox->isEnabled());
    EXPECT_EQ(form->generateImage_pushButton->text(), QStringLiteral("Update Preview"));
    // Asks isHidden() because that tells the note's own state, whether or not its ancestors are on
    // screen.
    EXPECT_FALSE(form->envInlineThumbnailNote->isHidden());
    form->envOpenWindow_radioButton->setChecked(true);
    EXPECT_TRUE(form->itemDisplayImage_checkBox->isEnabled());
    EXPECT_EQ(form->generateImage_pushButton->text(), QStringLiteral("Generate Image From Source"));
}

TEST_F(ItemSettingsForm, LabelEditsReachThePreviewAndNamedDestinationSwapsTheFields)
{
    QTest::keyClicks(form->itemLabel_lineEdit, QStringLiteral("!"));
    EXPECT_EQ(form->itemLabel_label->text(), QStringLiteral("Untitled!"));
    // The named destination fields belong to the document type, so it must be chosen before their
    // visibility can be tested.
    chooseType(3);
    form->namedDest_radioButton->setChecked(true);
    EXPECT_TRUE(form->pdf_namedDest_lineEdit->isVisible());
    EXPECT_FALSE(form->pdf_pageNum_spinBox->isVisible());
}

} // namespace
