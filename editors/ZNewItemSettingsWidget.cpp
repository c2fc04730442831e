/*
 * Builds a form for describing an item (picture, label, target, clip times, document position, way
 * of opening) and keeps its controls consistent while the user edits. setupUi creates the widgets,
 * then the constructor hides the rows that depend on the target type, connects the signals and
 * fills the type list. A change of type runs targetComboBoxIndexChanged, which resets the optional
 * rows from a table and then calls updateNotices and updateMediaSettingsVisibility; the latter
 * also runs when the path or the choice of opener changes. The widgets themselves hold the state,
 * so each update reads the current type, path and radio buttons afresh. Edits reach markModified,
 * which flags the enclosing window.
 */
#include "ZNewItemSettingsWidget.h"

#include "ZIconUtils.h"
#include "ZPathVariables.h"
#include "ZPrompt.h"
#include "ZServiceHosts.h"
#include "ZTargetResolve.h"
#include "ZTheme.h"
#include "ZWebVideo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

// Returns the pointer it was given, so a widget can be created, named and stored in one
// expression. The names matter at run time: connectSlotsByName at the end of the constructor finds
// children by object name.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The label starts hidden and without a parent; the caller must add it to a layout, which gives it
// an owner. The left margin of 20 matches the indent of the inline checkbox in setupUi.
QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setContentsMargins(20, 2, 0, 0);
    label->setStyleSheet(QStringLiteral("font-size: 11px;"));
    ZTheme::makeQuiet(label);
    label->hide();
    return label;
}

} // namespace

// ---- stop time --------------------------------------------------------------

void ZStopTimeEdit::setStartEdit(QTimeEdit* start)
{
    // The partner has to be stored before the text is rebuilt, because textFromDateTime compares
    // against it.
    startEdit = start;
    // Re-render: the text depends on the partner.
    setDateTime(dateTime());
    // Writes the text directly, so the field is right even though the value itself has not changed
    // and only its meaning relative to the partner has.
    lineEdit()->setText(textFromDateTime(dateTime()));
}

// A stop time equal to the start time stands for playing to the end. With start 00:01:00, a stop
// of 00:01:00 reads "End of file" while 00:02:00 is shown as digits. Without a partner the field
// behaves as an ordinary time edit, which is how the start field uses this class.
QString ZStopTimeEdit::textFromDateTime(const QDateTime& dateTime) const
{
    if (startEdit && dateTime.time() == startEdit->time())
        return tr("End of file");
    return QTimeEdit::textFromDateTime(dateTime);
}

// Erasing the whole selected text resets the field to its minimum instead of leaving it blank. For
// the stop field the minimum follows the start time, so with start 00:01:00 and stop 00:02:00,
// select all and Delete gives 00:01:00, shown as "End of file". A partial selection or another key
// gets the normal section editing.
void ZStopTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const bool erase = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    const QString text = lineEdit()->text();
    // The selection must equal the complete text; the empty check keeps an empty field, whose
    // selection is also empty, out of this branch.
    if (erase && !text.isEmpty() && lineEdit()->selectedText() == text) {
        setTime(minimumTime());
        // Refreshes the text by hand, since setTime may find the value already at the minimum and
        // the field would then have nothing to redraw.
        lineEdit()->setText(textFromDateTime(dateTime()));
        event->accept();
        return;
    }
    QTimeEdit::keyPressEvent(event);
}

// ---- form -------------------------------------------------------------------

void Ui::ZNewItemSettingsWidget::setupUi(QWidget* form)
{
    // A name the caller has already given the form is kept.
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("ZNewItemSettingsWidget"));
    form->resize(624, 848);
    form->setWindowTitle(QStringLiteral("Form"));
    // Installing the layout on the form makes the form the parent of widgets added below it, so
    // the widgets created here without a parent are deleted with the form.
    auto* columns = new QHBoxLayout(form);
    auto* left = new QVBoxLayout;
    columns->addLayout(left);

    itemDisplay_groupbox = named(new QGroupBox(QStringLiteral("Display")), "itemDisplay_groupbox");
    auto* display = new QHBoxLayout(itemDisplay_groupbox);
    itemDisplayImage_checkBox = named(new QCheckBox(QStringLiteral("Image")), "itemDisplayImage_checkBox");
    itemDisplayLabel_checkBox = named(new QCheckBox(QStringLiteral("Label")), "itemDisplayLabel_checkBox");
    // Both boxes start on, which satisfies the rule in checkDisplayCheckboxes that one of them
    // stays on. Defaults set in this method come before the constructor connects its signals, so
    // they do not mark the window as modified.
    itemDisplayImage_checkBox->setChecked(true);
    itemDisplayLabel_checkBox->setChecked(true);
    display->addWidget(itemDisplayImage_checkBox);
    display->addWidget(itemDisplayLabel_checkBox);
    left->addWidget(itemDisplay_groupbox);

    labelPosition_groupBox = named(new QGroupBox(QStringLiteral("Label Position")), "labelPosition_groupBox");
    // The four buttons sit around an empty middle cell, (1, 1), mirroring where the label goes
    // relative to the picture. Sharing the group box as parent makes them mutually exclusive.
    auto* cross = new QGridLayout(labelPosition_groupBox);
    labelPositionAbove_radioButton = named(new QRadioButton(QStringLiteral("Above")), "labelPositionAbove_radioButton");
    labelPositionLeft_radioButton = named(new QRadioButton(QStringLiteral("Left")), "labelPositionLeft_radioButton");
    labelPositionRight_radioButton = named(new QRadioButton(QStringLiteral("Right")), "labelPositionRight_radioButton");
    labelPositionBelow_radioButton = named(new QRadioButton(QStringLiteral("Below")), "labelPositionBelow_radioButton");
    labelPositionBelow_radioButton->setChecked(true);
    cross->addWidget(labelPositionAbove_radioButton, 0, 1);
    cross->addWidget(labelPositionLeft_radioButton, 1, 0);
    cross->addWidget(labelPositionRight_radioButton, 1, 2);
    cross->addWidget(labelPositionBelow_radioButton, 2, 1);
    left->addWidget(labelPosition_groupBox);

    auto* target = new QHBoxLayout;
    itemTarget_label = named(new QLabel(QStringLiteral("Target :")), "itemTarget_label");
    itemTargetType_comboBox = named(new QComboBox, "itemTargetType_comboBox");
    target->addWidget(itemTarget_label);
    target->addWidget(itemTargetType_comboBox);
    left->addLayout(target);
    auto* path = new QHBoxLayout;
    itemTargetPath_lineEdit = named(new QLineEdit, "itemTargetPath_lineEdit");
    itemTargetPathBrowse_pushButton = named(new QPushButton, "itemTargetPathBrowse_pushButton");
    itemTargetPathBrowse_pushButton->setMaximumWidth(28);
    path->addWidget(itemTargetPath_lineEdit);
    path->addWidget(itemTargetPathBrowse_pushButton);
    left->addLayout(path);
    linkOnly_checkBox = named(
        new QCheckBox(QStringLiteral("Link Only (Do not copy file to Zelmor data folder)")), "linkOnly_checkBox");
    linkOnly_checkBox->setToolTip(QStringLiteral("<html><head/><body><p>Useful option for large files and executables "
                                                 "that won't run if copied (need to stay in their respective installed "
                                                 "directory)</p></body></html>"));
    left->addWidget(linkOnly_checkBox);
    // Wrapping the rows in a plain widget lets them be shown, hidden or disabled as one, which a
    // bare layout cannot do. The object name ends in _layout and differs from the field name, so a
    // lookup by name must use the string. The other _block and _row widgets follow the same
    // pattern.
    inputParameters_row = named(new QWidget, "inputParameters_layout");
    auto* parameters = new QVBoxLayout(inputParameters_row);
    parameters->setContentsMargins(0, 0, 0, 0);
    inputParameters_label = named(new QLabel(QStringLiteral("Input Parameters:")), "inputParameters_label");
    inputParameters_label->setToolTip(
        QStringLiteral("Enter command line options/arguments if file selected is an executable"));
    inputParameters_plainTextEdit = named(new QPlainTextEdit, "inputParameters_plainTextEdit");
    inputParameters_plainTextEdit->setMaximumHeight(100);
    parameters->addWidget(inputParameters_label);
    parameters->addWidget(inputParameters_plainTextEdit);
    left->addWidget(inputParameters_row);
    grabFavIcon_pushButton = named(new QPushButton(QStringLiteral("Grab Icon From Website")), "grabFavIcon_pushButton");
    searchImage_pushButton = named(new QPushButton(QStringLiteral("Search Image Online")), "searchImage_pushButton");
    searchImage_pushButton->setToolTip(
        QStringLiteral("Search open sources (iTunes, Deezer, MusicBrainz, TVmaze, Open Library, Wikipedia) for a "
                       "cover, poster, or box art and pick one — works from the item's title alone"));
    generateImage_pushButton
        = named(new QPushButton(QStringLiteral("Generate Image From Source")), "generateImage_pushButton");
    label_9 = named(
        new QLabel(QStringLiteral(
            "<html><head/><body><p>If a window opens, frame the desired view and close to set.</p></body></html>")),
        "label_9");
    label_9->setWordWrap(true);
    alwaysOpenAtThisView_checkBox
        = named(new QCheckBox(QStringLiteral("Always open at this view")), "alwaysOpenAtThisView_checkBox");
    // Starts hidden as well as disabled. applyStreamState changes only its enabled and checked
    // state, not its visibility.
    alwaysOpenAtThisView_checkBox->hide();
    alwaysOpenAtThisView_checkBox->setEnabled(false);
    // The casts give the braced list a single element type; with mixed widget pointers the loop's
    // list could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(grabFavIcon_pushButton), static_cast<QWidget*>(searchImage_pushButton),
             static_cast<QWidget*>(generateImage_pushButton), static_cast<QWidget*>(label_9),
             static_cast<QWidget*>(alwaysOpenAtThisView_checkBox)})
        left->addWidget(w);

    waypoint_block = named(new QWidget, "waypoint_layout");
    auto* waypoints = new QGridLayout(waypoint_block);
    waypoints->setContentsMargins(0, 0, 0, 0);
    label_7 = named(new QLabel(QStringLiteral("Route:  ")), "label_7");
    route_comboBox = named(new QComboBox, "route_comboBox");
    label_8 = named(new QLabel(QStringLiteral("Waypoint:  ")), "label_8");
    waypoint_comboBox = named(new QComboBox, "waypoint_comboBox");
    waypoints->addWidget(label_7, 0, 0);
    waypoints->addWidget(route_comboBox, 0, 1);
    waypoints->addWidget(label_8, 1, 0);
    waypoints->addWidget(waypoint_comboBox, 1, 1);
    left->addWidget(waypoint_block);

    envDisplay_block = named(new QWidget, "envDisplay_layout");
    auto* env = new QVBoxLayout(envDisplay_block);
    env->setContentsMargins(0, 0, 0, 0);
    envDisplayLabel = named(new QLabel(QStringLiteral("When activated:")), "envDisplayLabel");
    envOpenWindow_radioButton
        = named(new QRadioButton(QStringLiteral("Open in New Window")), "envOpenWindow_radioButton");
    envOpenWindow_radioButton->setChecked(true);
    envInline_radioButton = named(new QRadioButton(QStringLiteral("Open Inline")), "envInline_radioButton");
    envInlineThumbnailNote = named(new QLabel(QStringLiteral("Image is a preview for edit mode and search results — "
                                                             "the live environment is shown inline")),
        "envInlineThumbnailNote");
    envInlineThumbnailNote->setWordWrap(true);
    envInlineThumbnailNote->hide();
    for (QWidget* w : {static_cast<QWidget*>(envDisplayLabel), static_cast<QWidget*>(envOpenWindow_radioButton),
             static_cast<QWidget*>(envInline_radioButton), static_cast<QWidget*>(envInlineThumbnailNote)})
        env->addWidget(w);
    left->addWidget(envDisplay_block);
    searchLimit_checkBox
        = named(new QCheckBox(QStringLiteral("Limit Search Scope to Current Environment")), "searchLimit_checkBox");
    left->addWidget(searchLimit_checkBox);

    media_block = named(new QWidget, "media_layout");
    auto* media = new QGridLayout(media_block);
    media->setContentsMargins(0, 0, 0, 0);
    label = named(new QLabel(QStringLiteral("Start Time")), "label");
    startTime_timeEdit = named(new ZStopTimeEdit, "startTime_timeEdit");
    label_2 = named(new QLabel(QStringLiteral("Stop Time")), "label_2");
    stopTime_timeEdit = named(new ZStopTimeEdit, "stopTime_timeEdit");
    // Both fields start at 00:00:00. Only the stop field is later given a partner, so only it can
    // read "End of file".
    for (ZStopTimeEdit* edit : {startTime_timeEdit, stopTime_timeEdit}) {
        edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        edit->setTime(QTime(0, 0));
    }
    media->addWidget(label, 0, 0);
    media->addWidget(startTime_timeEdit, 0, 1);
    media->addWidget(label_2, 1, 0);
    media->addWidget(stopTime_timeEdit, 1, 1);
    left->addWidget(media_block);
    media_groupBox = named(new QGroupBox(QStringLiteral("Start Options")), "media_groupBox");
    media_groupBox->setStyleSheet(QStringLiteral("QGroupBox { margin-top: 1.5ex; padding: 4px; }"));
    auto* start = new QHBoxLayout(media_groupBox);
    none_radioButton = named(new QRadioButton(QStringLiteral("None")), "none_radioButton");
    fullscreen_radioButton = named(new QRadioButton(QStringLiteral("Fullscreen")), "fullscreen_radioButton");
    minimized_radioButton = named(new QRadioButton(QStringLiteral("Minimized")), "minimized_radioButton");
    none_radioButton->setChecked(true);
    start->addWidget(none_radioButton);
    start->addWidget(fullscreen_radioButton);
    start->addWidget(minimized_radioButton);
    left->addWidget(media_groupBox);

    pdf_row = named(new QWidget, "pdf_layout");
    auto* pdf = new QHBoxLayout(pdf_row);
    pdf->setContentsMargins(0, 0, 0, 0);
    // The inner group box holds just the two radio buttons, keeping them exclusive to each other,
    // while the two editors they switch between stay outside it in the same row.
    pdf_groupBox = named(new QGroupBox, "pdf_groupBox");
    pdf_groupBox->setStyleSheet(QStringLiteral("QGroupBox { margin-top: 0px; padding: 4px; }"));
    auto* pdfChoice = new QHBoxLayout(pdf_groupBox);
    pageNum_radioButton = named(new QRadioButton(QStringLiteral("Page/Location")), "pageNum_radioButton");
    namedDest_radioButton = named(new QRadioButton(QStringLiteral("Named Destination")), "namedDest_radioButton");
    pageNum_radioButton->setChecked(true);
    pdfChoice->addWidget(pageNum_radioButton);
    pdfChoice->addWidget(namedDest_radioButton);
    pdf_namedDest_lineEdit = named(new QLineEdit, "pdf_namedDest_lineEdit");
    pdf_pageNum_spinBox = named(new QSpinBox, "pdf_pageNum_spinBox");
    // The default upper limit of a spin box is 99, too low for long documents.
    pdf_pageNum_spinBox->setRange(0, 999999);
    pdf->addWidget(pdf_groupBox);
    pdf->addWidget(pdf_namedDest_lineEdit);
    pdf->addWidget(pdf_pageNum_spinBox);
    left->addWidget(pdf_row);

    openMode_block = named(new QWidget, "openMode_layout");
    auto* open = new QVBoxLayout(openMode_block);
    open->setContentsMargins(0, 0, 0, 0);
    openWithZelmor_radioButton
        = named(new QRadioButton(QStringLiteral("Open with Zelmor Player")), "openWithZelmor_radioButton");
    openWithZelmor_radioButton->setChecked(true);
    playInline_checkBox = named(new QCheckBox(QStringLiteral("Play / Read inline")), "playInline_checkBox");
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(20, 0, 0, 0);
    // Indented below the in-app button because it applies only to that choice; the constructor
    // disables it when the default application is chosen.
    indented->addWidget(playInline_checkBox);
    openWithDefault_radioButton
        = named(new QRadioButton(QStringLiteral("Open with default application")), "openWithDefault_radioButton");
    open->addWidget(openWithZelmor_radioButton);
    open->addLayout(indented);
    open->addWidget(openWithDefault_radioButton);
    left->addWidget(openMode_block);

    auto* labelRow = new QHBoxLayout;
    itemLabelLabel_label = named(new QLabel(QStringLiteral("Label :")), "itemLabelLabel_label");
    itemLabel_lineEdit = named(new QLineEdit(QStringLiteral("Untitled")), "itemLabel_lineEdit");
    labelRow->addWidget(itemLabelLabel_label);
    labelRow->addWidget(itemLabel_lineEdit);
    left->addLayout(labelRow);
    // Takes up spare height so that the controls stay packed at the top when optional rows are
    // hidden.
    left->addStretch();

    auto* right = new QVBoxLayout;
    itemLabelPreview_label = named(new QLabel(QStringLiteral("Preview :")), "itemLabelPreview_label");
    itemImage_label = named(new QLabel(QStringLiteral("No Image")), "itemImage_label");
    itemImage_label->setAlignment(Qt::AlignCenter);
    itemLabel_label = named(new QLabel(QStringLiteral("Untitled")), "itemLabel_label");
    itemLabel_label->setWordWrap(true);
    right->addWidget(itemLabelPreview_label);
    right->addWidget(itemImage_label, 1);
    right->addWidget(itemLabel_label);
    // The stretch factor gives extra width to the preview column instead of the controls.
    columns->addLayout(right, 1);
}

ZNewItemSettingsWidget::ZNewItemSettingsWidget(QWidget* parent)
    : QWidget(parent)
{
    // Must come first: everything below uses the widget pointers that it fills in.
    setupUi(this);
    setClipRowsVisible(false);
    media_groupBox->hide();
    pdf_namedDest_lineEdit->hide();
    pdf_row->hide();
    waypoint_block->hide();
    envDisplay_block->hide();
    searchLimit_checkBox->hide();
    openMode_block->hide();

    // Keeps the stop time from falling before the start time. If start moves to 00:05:00 while
    // stop is 00:02:00, stop is raised to 00:05:00 and so reads "End of file"; a stop of 00:10:00
    // is left alone.
    connect(startTime_timeEdit, &QTimeEdit::timeChanged, this, [this](QTime t) {
        stopTime_timeEdit->setMinimumTime(t);
        if (stopTime_timeEdit->time() < t)
            stopTime_timeEdit->setTime(t);
        // The stop field's text depends on the start time.
        stopTime_timeEdit->setStartEdit(startTime_timeEdit);
        markModified();
    });
    connect(stopTime_timeEdit, &QTimeEdit::timeChanged, this, &ZNewItemSettingsWidget::markModified);
    // textChanged also fires for setText, so a path picked in openFilename updates the clip rows
    // just as typing does.
    connect(
        itemTargetPath_lineEdit, &QLineEdit::textChanged, this, &ZNewItemSettingsWidget::updateMediaSettingsVisibility);
    connect(pdf_pageNum_spinBox, &QSpinBox::valueChanged, this, &ZNewItemSettingsWidget::markModified);
    connect(inputParameters_plainTextEdit, &QPlainTextEdit::textChanged, this, &ZNewItemSettingsWidget::markModified);
    connect(fullscreen_radioButton, &QRadioButton::toggled, this, &ZNewItemSettingsWidget::markModified);
    connect(pdf_namedDest_lineEdit, &QLineEdit::textChanged, this, &ZNewItemSettingsWidget::markModified);
    // The two buttons are exclusive, so this one signal covers both directions: choosing a page
    // toggles the named destination off and brings the spin box back.
    connect(namedDest_radioButton, &QRadioButton::toggled, this, [this](bool chosen) {
        pdf_pageNum_spinBox->setVisible(!chosen);
        pdf_namedDest_lineEdit->setVisible(chosen);
        markModified();
    });
    // Start and stop are both 00:00:00 here, so the stop field reads "End of file" from the
    // outset.
    stopTime_timeEdit->setStartEdit(startTime_timeEdit);
    itemTargetPathBrowse_pushButton->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")));

    {
        // Adding the first entry to an empty combo box makes index 0 current; the blocker keeps
        // that from being announced as a user's choice. The order of these entries is the meaning
        // of the index in targetComboBoxIndexChanged, updateNotices and
        // updateMediaSettingsVisibility, so all of them must change together.
        const QSignalBlocker block(itemTargetType_comboBox);
        itemTargetType_comboBox->addItems({tr("File"), tr("Website/WebVideo"), tr("Media (Audio/Video)"),
            tr("Document/E-Book"), tr("None"), tr("Item Search"), tr("3D Model")});
    }
    connect(itemTargetType_comboBox, &QComboBox::currentIndexChanged, this,
        &ZNewItemSettingsWidget::targetComboBoxIndexChanged);
    connect(itemTargetPathBrowse_pushButton, &QPushButton::clicked, this, &ZNewItemSettingsWidget::openFilename);
    // textEdited fires only for the user's typing. Code that calls setText on this field must
    // update the preview label itself.
    connect(itemLabel_lineEdit, &QLineEdit::textEdited, this, &ZNewItemSettingsWidget::labelTextChanged);
    // The handler needs pressed, not clicked: at that moment the check state is still the old one
    // and the click can still be cancelled.
    connect(itemDisplayImage_checkBox, &QCheckBox::pressed, this, &ZNewItemSettingsWidget::checkDisplayCheckboxes);
    connect(itemDisplayLabel_checkBox, &QCheckBox::pressed, this, &ZNewItemSettingsWidget::checkDisplayCheckboxes);
    // clicked is emitted for user clicks but not for setChecked, so code that sets the box has to
    // set these enabled states as well.
    connect(itemDisplayLabel_checkBox, &QCheckBox::clicked, this, [this](bool on) {
        labelPosition_groupBox->setEnabled(on);
        itemLabel_label->setEnabled(on);
        itemLabel_lineEdit->setEnabled(on);
    });
    connect(itemDisplayImage_checkBox, &QCheckBox::clicked, itemImage_label, &QWidget::setEnabled);

    // Opening inline forces the picture on and locks its checkbox, since the image then serves as
    // a preview. setChecked does not emit clicked, so the preview label's enabled state is set
    // here directly. Going back to a new window unlocks the box but leaves it ticked.
    connect(envInline_radioButton, &QRadioButton::toggled, this, [this](bool inline_) {
        envInlineThumbnailNote->setVisible(inline_);
        if (inline_)
            itemDisplayImage_checkBox->setChecked(true);
        itemDisplayImage_checkBox->setEnabled(!inline_);
        itemImage_label->setEnabled(!inline_);
        generateImage_pushButton->setText(inline_ ? tr("Update Preview") : tr("Generate Image From Source"));
        markModified();
    });
    connect(envOpenWindow_radioButton, &QRadioButton::toggled, this, &ZNewItemSettingsWidget::markModified);
    // The choice of opener affects the clip rows too: for a web target they are offered only when
    // it opens in the application.
    connect(openWithZelmor_radioButton, &QRadioButton::toggled, this, [this](bool chosen) {
        playInline_checkBox->setEnabled(chosen);
        updateMediaSettingsVisibility();
        markModified();
    });
    // updateNotices reads this button, so it is tied to this button's own signal, which arrives
    // once the state is already new.
    connect(openWithDefault_radioButton, &QRadioButton::toggled, this, [this] {
        updateNotices();
        markModified();
    });
    connect(playInline_checkBox, &QCheckBox::toggled, this, &ZNewItemSettingsWidget::markModified);
    connect(linkOnly_checkBox, &QCheckBox::toggled, this, &ZNewItemSettingsWidget::markModified);

    // The two notes are created before anything can call updateNotices, which uses both pointers
    // without a null check.
    vlcNote = note(tr("Start/stop times and options pass as arguments to the default media player only — other "
                      "players ignore them."));
    pdfNote = note(tr("Page and destination settings pass as arguments to the default PDF reader — other PDF "
                      "readers ignore them."));
    // The layout makes openMode_block their parent, so hiding that block hides the notes whatever
    // updateNotices last set.
    openMode_block->layout()->addWidget(vlcNote);
    openMode_block->layout()->addWidget(pdfNote);
    // Connects slots named on_<object name>_<signal>, such as
    // on_waypoint_comboBox_currentIndexChanged. It must run after setupUi, when the named children
    // exist.
    QMetaObject::connectSlotsByName(this);
}

// window() is the top-level widget that contains the form, or the form itself when it has no
// parent. This only raises the flag; many of the connected signals also fire when code sets a
// value, so filling the form from stored data can raise it too.
void ZNewItemSettingsWidget::markModified()
{
    if (QWidget* top = window())
        top->setWindowModified(true);
}

// Connected by its name, not by an explicit connect; renaming either this method or the object
// "waypoint_comboBox" would drop the connection.
void ZNewItemSettingsWidget::on_waypoint_comboBox_currentIndexChanged(int)
{
    markModified();
}

void ZNewItemSettingsWidget::setClipRowsVisible(bool visible)
{
    media_block->setVisible(visible);
}

// Disabling greys out the start and stop fields but keeps their values, unlike hiding, which
// removes the rows from view.
void ZNewItemSettingsWidget::setClipRowsEnabled(bool enabled)
{
    media_block->setEnabled(enabled);
}

// Runs on pressed, before the box toggles. With Image on and Label off, pressing Image finds it
// down, checked and alone, so setDown(false) cancels the press and the release no longer unticks
// it. With both on, neither condition holds and the click goes through.
void ZNewItemSettingsWidget::checkDisplayCheckboxes()
{
    // At least one of picture and label stays on.
    if (itemDisplayImage_checkBox->isDown() && itemDisplayImage_checkBox->isChecked()
        && !itemDisplayLabel_checkBox->isChecked())
        itemDisplayImage_checkBox->setDown(false);
    if (itemDisplayLabel_checkBox->isDown() && itemDisplayLabel_checkBox->isChecked()
        && !itemDisplayImage_checkBox->isChecked())
        itemDisplayLabel_checkBox->setDown(false);
    markModified();
}

void ZNewItemSettingsWidget::labelTextChanged(const QString& text)
{
    itemLabel_label->setText(text);
    markModified();
}

void ZNewItemSettingsWidget::openFilename()
{
    // Uses the filter last set by targetComboBoxIndexChanged, so the dialog offers files that suit
    // the chosen type.
    const QString file = ZPrompt::openFileName(
        this, tr("Open File"), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), fileFilter);
    // An empty result keeps the path already entered.
    if (!file.isEmpty())
        itemTargetPath_lineEdit->setText(file);
}

// Hides every row this method controls and then shows what the new type needs, so nothing carries
// over from the previous type. An index outside the table, such as -1 for no selection, leaves
// them hidden.
void ZNewItemSettingsWidget::targetComboBoxIndexChanged(int index)
{
    setClipRowsVisible(false);
    media_groupBox->hide();
    pdf_row->hide();
    searchLimit_checkBox->hide();
    openMode_block->hide();

    // One entry per target type. A null inApp means that the type offers no choice of opener;
    // defaultTip and inlineText are read only when inApp is set, so they must be non-null
    // alongside it.
    struct Row
    {
        bool path;
        bool browse;
        const char* filter; // null: unchanged
        const char* inApp;
        const char* defaultTip;
        const char* inlineText;
    };
    // Entries are in the order of the combo box items. The website entry, for instance, is index
    // 1: its path can be typed, but Browse is off because there is no local file to pick.
    static const Row rows[] = {
        {true, true, "All Files (*.*)", nullptr, nullptr, nullptr},
        {true, false, nullptr, "Open with Zelmor Browser", "Opens in your default web browser", "Open inline"},
        {true, true, "All Files (*.*)", "Open with Zelmor Player",
            "Uses ${MEDIAPLAYERPATH} if set, otherwise system default", "Play inline"},
        {true, true, "PDF/E-Books (*.pdf *.epub *.mobi)", "Open with Zelmor Reader",
            "Uses ${PDF_PATH} for PDFs, ${EBOOK_PATH} for e-books, otherwise system default", "Read inline"},
        {false, false, nullptr, nullptr, nullptr, nullptr},
        {false, false, nullptr, nullptr, nullptr, nullptr},
        {true, true, "3D Model Files (*.obj *.fbx *.gltf *.glb *.stl)", "Open with Zelmor Viewer",
            "Opens with the system default application for this file type", "View inline"},
    };
    if (index >= 0 && index < int(std::size(rows))) {
        const Row& row = rows[index];
        itemTargetPath_lineEdit->setEnabled(row.path);
        itemTargetPathBrowse_pushButton->setEnabled(row.browse);
        // A null filter keeps the previous one. That has no effect on the types concerned, because
        // their Browse button is disabled, and the types with Browse each set their own.
        if (row.filter)
            fileFilter = tr(row.filter);
        if (row.inApp) {
            openMode_block->show();
            openWithZelmor_radioButton->setText(tr(row.inApp));
            openWithDefault_radioButton->setToolTip(tr(row.defaultTip));
            playInline_checkBox->setText(tr(row.inlineText));
        }
        // Index 3 is Document/E-Book and index 5 is Item Search.
        if (index == 3)
            pdf_row->show();
        if (index == 5)
            searchLimit_checkBox->show();
    }
    // These run last because they build on the reset above: the clip rows hidden at the start are
    // shown again here for media targets.
    updateNotices();
    updateMediaSettingsVisibility();
    markModified();
}

// Each note explains a limit of opening outside the application, so it needs both the matching
// type (2 for media, 3 for documents) and the default-application button.
void ZNewItemSettingsWidget::updateNotices()
{
    const int type = itemTargetType_comboBox->currentIndex();
    const bool outside = openWithDefault_radioButton->isChecked();
    vlcNote->setVisible(type == 2 && outside);
    pdfNote->setVisible(type == 3 && outside);
}

// Decides whether clip times and start options apply. Media targets (type 2) always get them,
// whichever opener is chosen. Web targets (type 1) get them only in the application, and only for
// a direct media file or a single video on a known video site; other types never do.
void ZNewItemSettingsWidget::updateMediaSettingsVisibility()
{
    const QString target = itemTargetPath_lineEdit->text();
    const int type = itemTargetType_comboBox->currentIndex();
    const bool inApp = openWithZelmor_radioButton->isChecked();
    bool direct = false;
    bool singleVideo = false;
    if (type == 1) {
        direct = inApp && ZWebVideo::isDirectMediaFile(target);
        // Path variables are expanded first, so an address that begins with a variable can still
        // match a site prefix.
        const QString resolved = ZPathVariables::instance()->substitute(target);
        bool videoSite = false;
        for (const QString& prefix : ZServiceHosts::videoSitePrefixes())
            videoSite |= resolved.startsWith(prefix);
        // A playlist address has no single timeline to cut, so one containing "playlist?list="
        // does not count as a single video even when its prefix matches.
        singleVideo = inApp && videoSite && !resolved.contains(QLatin1String("playlist?list="));
    } else if (type == 2) {
        direct = true;
    }
    setClipRowsVisible(direct || singleVideo);
    media_groupBox->setVisible(direct || singleVideo);
    // A direct target may be local or remote, so applyStreamState decides what is enabled. A
    // single site video simply gets its clip fields enabled.
    if (direct)
        applyStreamState();
    else if (singleVideo)
        setClipRowsEnabled(true);
}

void ZNewItemSettingsWidget::applyStreamState()
{
    const QString target = itemTargetPath_lineEdit->text();
    // A local target can be copied or linked, so both choices are open to the user. For a remote
    // one, the clip fields are enabled only if the address is a direct media file; a media target
    // with another remote address shows them greyed out.
    if (!ZTargetResolve::isRemoteUrl(target)) {
        setClipRowsEnabled(true);
        linkOnly_checkBox->setEnabled(true);
        alwaysOpenAtThisView_checkBox->setEnabled(true);
        return;
    }
    // A remote stream cannot be copied into the library.
    setClipRowsEnabled(ZWebVideo::isDirectMediaFile(target));
    // Link-only is ticked and then locked so the user cannot undo it. If the box was off, this
    // emits toggled and marks the window as modified.
    linkOnly_checkBox->setChecked(true);
    linkOnly_checkBox->setEnabled(false);
    alwaysOpenAtThisView_checkBox->setChecked(false);
    alwaysOpenAtThisView_checkBox->setEnabled(false);
}

void ZNewItemSettingsWidget::syncStreamState()
{
    // Goes through the full visibility update instead of calling applyStreamState directly, so the
    // stream rules are applied only when the current type and opener call for them.
    updateMediaSettingsVisibility();
}
