/*
 * Builds a settings panel for value types and turns its controls into a property hash and back.
 * The type combo box picks a page from a stack; formProperties() reads the controls of the chosen
 * type, Set Current hands the hash to the tree view, and Load From Current fills controls from the
 * tree's current index. The list page also edits a list file: the position of its undo stack
 * drives the modified flag, the star on the name label and the Save button. A new or changed list
 * has to be saved before Set Current refers to its file.
 */
#include "ZValueTypeWidget.h"

#include "ZDataRoot.h"
#include "ZIconUtils.h"
#include "ZPrompt.h"
#include "ZTreeModel.h"
#include "ZTreeView.h"
#include "ZValueTypeList.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// Returns the widget with its own type, so creating, naming and storing fit in one expression. The
// names matter at run time: connectSlotsByName() finds on_value_comboBox_currentIndexChanged
// through the name value_comboBox.
template <class T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QWidget* labelPage(QLabel* label)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addStretch();
    return page;
}

QDoubleSpinBox* numberBox(const char* name, double value)
{
    auto* box = named(new QDoubleSpinBox, name);
    // The range comes before the value, which is clamped to it; a fresh QDoubleSpinBox ends at
    // 99.99. Zero decimals match the starting value of the decimals box.
    box->setRange(-999999999, 999999999);
    box->setDecimals(0);
    box->setValue(value);
    box->setMaximumWidth(90);
    return box;
}

} // namespace

ZValueTypeWidget::ZValueTypeWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZValueTypeWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    loadFromCurrent_pushButton = named(new QPushButton(tr("Load From Current")), "loadFromCurrent_pushButton");
    value_setCurrent_pushButton = named(new QPushButton(tr("Set Current")), "value_setCurrent_pushButton");
    top->addWidget(loadFromCurrent_pushButton);
    top->addWidget(value_setCurrent_pushButton);
    layout->addLayout(top);

    auto* typeBox = new QGroupBox(tr("Value Type"));
    auto* typeLayout = new QVBoxLayout(typeBox);
    value_comboBox = named(new QComboBox, "value_comboBox");
    typeLayout->addWidget(value_comboBox);
    layout->addWidget(typeBox);

    pages = new QStackedWidget;
    // Pages go in the same order as the entries of value_comboBox below, because the entry's index
    // is used as the page's: entry 3, Combo Box, must meet buildListPage(), and entry 4, Number,
    // buildNumberPage(). formProperties() and the loader rely on the same numbers.
    pages->addWidget(labelPage(named(plainLabel(tr("No additional settings")), "value_noSettings_label")));
    auto* htmlPage = new QWidget;
    auto* htmlLayout = new QVBoxLayout(htmlPage);
    HTML_checkBox_2 = named(new QCheckBox(tr("Interpret as HTML")), "HTML_checkBox_2");
    htmlLayout->addWidget(HTML_checkBox_2);
    htmlLayout->addStretch();
    pages->addWidget(htmlPage);
    pages->addWidget(labelPage(plainLabel(tr("Semicolon-separated keywords"))));
    pages->addWidget(buildListPage());
    pages->addWidget(buildNumberPage());
    pages->addWidget(buildDatePage());
    pages->addWidget(labelPage(plainLabel(tr("Name + URL pair"))));
    pages->addWidget(labelPage(plainLabel(tr("No additional settings"))));
    layout->addWidget(pages, 1);

    // Kept for the window, which drives them from its own controls.
    trainingModeList_checkBox = named(new QCheckBox(tr("Training Mode"), this), "trainingModeList_checkBox");
    // This box and the four buttons below are in no layout, so they need the panel as parent to be
    // owned, and hiding keeps them from showing on top of it.
    trainingModeList_checkBox->hide();
    const std::pair<QPushButton**, std::pair<const char*, QStyle::StandardPixmap>> moves[] = {
        {&moveUp_pushButton, {"moveUp_pushButton", QStyle::SP_ArrowUp}},
        {&moveDown_pushButton, {"moveDown_pushButton", QStyle::SP_ArrowDown}},
        {&moveIn_pushButton, {"moveIn_pushButton", QStyle::SP_ArrowRight}},
        {&moveOut_pushButton, {"moveOut_pushButton", QStyle::SP_ArrowLeft}},
    };
    for (const auto& [button, spec] : moves) {
        *button = named(new QPushButton(this), spec.first);
        (*button)->setFixedSize(21, 21);
        (*button)->setIcon(style()->standardIcon(spec.second));
        (*button)->hide();
    }

    {
        // Filling an empty combo box makes entry 0 current and would signal it. Nothing is lost by
        // blocking that, since the stack already shows page 0, the first one added.
        const QSignalBlocker block(value_comboBox);
        value_comboBox->addItems({tr("Single Line Text"), tr("Multi-Line / Rich Text"), tr("Keywords (delimited)"),
            tr("Combo Box (List)"), tr("Number"), tr("Date / Time"), tr("Web Page"), tr("Item")});
        value_comboBox->setCurrentIndex(0);
    }

    connect(valueStr_add_pushButton, &QPushButton::clicked, valueStr_listView, &ZValueTypeList::insertRow);
    connect(valueStr_remove_pushButton, &QPushButton::clicked, valueStr_listView, &ZValueTypeList::removeRow);
    connect(trainingModeList_checkBox, &QCheckBox::toggled, valueStr_listView, &ZValueTypeList::setTrainingMode);
    // A click reaches this connection, but setChecked() does not, so the loader has to enable the
    // group itself. The currency connection below uses toggled, which follows both.
    connect(valueNum_visAid_checkBox, &QCheckBox::clicked, valueNum_visAid_groupBox, &QWidget::setEnabled);
    for (QCheckBox* box : {valueNum_thousand_checkBox, valueNum_million_checkBox, valueNum_billion_checkBox})
        connect(valueNum_currency_radioButton, &QRadioButton::toggled, box, &QWidget::setEnabled);
    connect(enableSorting_checkBox, &QCheckBox::clicked, sortOrder_groupBox, &QWidget::setEnabled);
    connect(enableSorting_checkBox, &QCheckBox::clicked, this, &ZValueTypeWidget::sort);
    connect(ascending_radioButton, &QRadioButton::clicked, this, &ZValueTypeWidget::sort);
    connect(descending_radioButton, &QRadioButton::clicked, this, &ZValueTypeWidget::sort);
    // The list's index changes leave through the same signal that Set Current emits with an index
    // of the tree, so a receiver can get indexes of two models. The link is to the present
    // selection model; giving the list another model would replace that and cut it.
    connect(valueStr_listView->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &ZValueTypeWidget::indexChanged);
    connect(valueStr_listView->undoStack, &QUndoStack::indexChanged, this, &ZValueTypeWidget::checkListModified);
    connect(valueStr_load_pushButton, &QPushButton::clicked, this, &ZValueTypeWidget::openList);
    connect(valueStr_save_pushButton, &QPushButton::clicked, this, &ZValueTypeWidget::saveList);
    connect(valueStr_save_as_pushButton, &QPushButton::clicked, this, &ZValueTypeWidget::saveAsList);
    valueStr_listView->undoAction->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("undo")));
    valueStr_listView->redoAction->setIcon(ZIconUtils::loadSvgIcon(QStringLiteral("redo")));

    // This has to come last: it considers only children that already exist below this widget and
    // have a name. The slots for the type box, the decimals, Set Current and Load From Current are
    // connected here alone, so renaming one side breaks the link at run time, not at compile time.
    QMetaObject::connectSlotsByName(this);
}

ZValueTypeWidget::~ZValueTypeWidget()
{
    // The list's stack empties itself while the children go; the panel is
    // half gone by then.
    disconnect(valueStr_listView->undoStack, nullptr, this, nullptr);
    disconnect(valueStr_listView->selectionModel(), nullptr, this, nullptr);
}

QWidget* ZValueTypeWidget::buildListPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* files = new QHBoxLayout;
    valueStr_save_pushButton = named(new QPushButton(tr("Save")), "valueStr_save_pushButton");
    valueStr_load_pushButton = named(new QPushButton(tr("Open...")), "valueStr_load_pushButton");
    valueStr_save_as_pushButton = named(new QPushButton(tr("Save As...")), "valueStr_save_as_pushButton");
    files->addWidget(valueStr_save_pushButton);
    files->addWidget(valueStr_load_pushButton);
    files->addWidget(valueStr_save_as_pushButton);
    layout->addLayout(files);
    auto* rows = new QHBoxLayout;
    valueStr_add_pushButton = named(new QPushButton(QStringLiteral("+")), "valueStr_add_pushButton");
    valueStr_remove_pushButton = named(new QPushButton(QString(QChar(0x2212))), "valueStr_remove_pushButton");
    rows->addWidget(valueStr_add_pushButton);
    rows->addWidget(valueStr_remove_pushButton);
    rows->addStretch();
    layout->addLayout(rows);
    valueStr_checkBox = named(new QCheckBox(tr("Allow Custom Entries")), "valueStr_checkBox");
    enableSorting_checkBox = named(new QCheckBox(tr("Enable Sorting")), "enableSorting_checkBox");
    layout->addWidget(valueStr_checkBox);
    layout->addWidget(enableSorting_checkBox);
    sortOrder_groupBox = named(new QGroupBox(tr("Sort Order")), "sortOrder_groupBox");
    auto* order = new QHBoxLayout(sortOrder_groupBox);
    ascending_radioButton = named(new QRadioButton(tr("Ascending")), "ascending_radioButton");
    descending_radioButton = named(new QRadioButton(tr("Descending")), "descending_radioButton");
    // One button is checked from the start, so sort() has an order to read when sorting is first
    // enabled.
    ascending_radioButton->setChecked(true);
    order->addWidget(ascending_radioButton);
    order->addWidget(descending_radioButton);
    sortOrder_groupBox->setEnabled(false);
    layout->addWidget(sortOrder_groupBox);
    valueStr_filename_label = named(new QLabel(tr("Untitled")), "valueStr_filename_label");
    layout->addWidget(valueStr_filename_label);
    valueStr_listView = named(new ZValueTypeList, "valueStr_listView");
    valueStr_listView->setDragEnabled(true);
    valueStr_listView->setDragDropMode(QAbstractItemView::DragDrop);
    valueStr_listView->setDefaultDropAction(Qt::MoveAction);
    valueStr_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    valueStr_listView->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(valueStr_listView, 1);
    return page;
}

// Each of the two radio groups on this page has its own group box, because radio buttons exclude
// each other per parent: choosing Currency leaves the choice of Slider, Progress Bar or Star
// Rating alone. K, M and B are check boxes and can be combined.
QWidget* ZValueTypeWidget::buildNumberPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* grid = new QGridLayout;
    valueNum_numDec_spinBox = named(new QSpinBox, "valueNum_numDec_spinBox");
    valueNum_numDec_spinBox->setRange(0, 99);
    valueNum_numDec_spinBox->setMaximumWidth(90);
    valueNum_max_doubleSpinBox = numberBox("valueNum_max_doubleSpinBox", 10);
    valueNum_min_doubleSpinBox = numberBox("valueNum_min_doubleSpinBox", 0);
    grid->addWidget(new QLabel(tr("Decimals:")), 0, 0);
    grid->addWidget(valueNum_numDec_spinBox, 0, 1);
    grid->addWidget(new QLabel(tr("Max:")), 1, 0);
    grid->addWidget(valueNum_max_doubleSpinBox, 1, 1);
    grid->addWidget(new QLabel(tr("Min:")), 2, 0);
    grid->addWidget(valueNum_min_doubleSpinBox, 2, 1);
    grid->setColumnStretch(0, 1);
    layout->addLayout(grid);

    valueNum_display_groupBox = named(new QGroupBox(tr("Display Format")), "valueNum_display_groupBox");
    auto* display = new QVBoxLayout(valueNum_display_groupBox);
    valueNum_num_radioButton = named(new QRadioButton(tr("Number")), "valueNum_num_radioButton");
    valueNum_num_radioButton->setChecked(true);
    valueNum_currency_radioButton = named(new QRadioButton(tr("Currency")), "valueNum_currency_radioButton");
    auto* abbreviations = new QHBoxLayout;
    abbreviations->setContentsMargins(20, 0, 0, 0);
    valueNum_thousand_checkBox = named(new QCheckBox(QStringLiteral("K")), "valueNum_thousand_checkBox");
    valueNum_million_checkBox = named(new QCheckBox(QStringLiteral("M")), "valueNum_million_checkBox");
    valueNum_billion_checkBox = named(new QCheckBox(QStringLiteral("B")), "valueNum_billion_checkBox");
    for (QCheckBox* box : {valueNum_thousand_checkBox, valueNum_million_checkBox, valueNum_billion_checkBox}) {
        box->setEnabled(false);
        abbreviations->addWidget(box);
    }
    abbreviations->addStretch();
    valueNum_percentage_radioButton = named(new QRadioButton(tr("Percentage")), "valueNum_percentage_radioButton");
    valueNum_ratio_radioButton = named(new QRadioButton(tr("Ratio")), "valueNum_ratio_radioButton");
    display->addWidget(valueNum_num_radioButton);
    display->addWidget(valueNum_currency_radioButton);
    display->addLayout(abbreviations);
    display->addWidget(valueNum_percentage_radioButton);
    display->addWidget(valueNum_ratio_radioButton);
    layout->addWidget(valueNum_display_groupBox);

    valueNum_visAid_checkBox = named(new QCheckBox(tr("Visual Aid")), "valueNum_visAid_checkBox");
    layout->addWidget(valueNum_visAid_checkBox);
    valueNum_visAid_groupBox = named(new QGroupBox, "valueNum_visAid_groupBox");
    auto* vis = new QVBoxLayout(valueNum_visAid_groupBox);
    valueNum_slider_radioButton = named(new QRadioButton(tr("Slider")), "valueNum_slider_radioButton");
    valueNum_progbar_radioButton = named(new QRadioButton(tr("Progress Bar")), "valueNum_progbar_radioButton");
    valueNum_rating_radioButton = named(new QRadioButton(tr("Star Rating")), "valueNum_rating_radioButton");
    valueNum_rating_radioButton->setChecked(true);
    vis->addWidget(valueNum_slider_radioButton);
    vis->addWidget(valueNum_progbar_radioButton);
    vis->addWidget(valueNum_rating_radioButton);
    valueNum_visAid_groupBox->setEnabled(false);
    layout->addWidget(valueNum_visAid_groupBox);
    layout->addStretch();
    return page;
}

QWidget* ZValueTypeWidget::buildDatePage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Format:")));
    valueDateTime_lineEdit = named(new QLineEdit(QStringLiteral("hh:mm:ss MMMM dd, yyyy")), "valueDateTime_lineEdit");
    row->addWidget(valueDateTime_lineEdit);
    layout->addLayout(row);
    valueDateTime_calendarpopup_checkBox
        = named(new QCheckBox(tr("Calendar Popup")), "valueDateTime_calendarpopup_checkBox");
    layout->addWidget(valueDateTime_calendarpopup_checkBox);
    layout->addStretch();
    return page;
}

// Takes the width from the pages and side margins alone: a stack asking for 200 gives 10 + 200 +
// 10 = 220, however wide the buttons above are. The stack's hint covers its widest page, so the
// width does not depend on the type chosen.
QSize ZValueTypeWidget::sizeHint() const
{
    const QMargins m = layout()->contentsMargins();
    return QSize(m.left() + pages->sizeHint().width() + m.right(), QWidget::sizeHint().height());
}

void ZValueTypeWidget::on_value_comboBox_currentIndexChanged(int index)
{
    pages->setCurrentIndex(index);
}

// The boxes round to the new number of decimals and the dropped digits are gone: 2.75 becomes 3 at
// 0 decimals and 3.00 when 2 are set again.
void ZValueTypeWidget::on_valueNum_numDec_spinBox_valueChanged(int decimals)
{
    valueNum_min_doubleSpinBox->setDecimals(decimals);
    valueNum_max_doubleSpinBox->setDecimals(decimals);
}

// The argument is ignored because three different buttons end here; the controls are read instead.
// Only the proxy is sorted, so the model's rows keep their places, and column -1 returns the view
// to that order.
void ZValueTypeWidget::sort(bool)
{
    QSortFilterProxyModel* proxy = valueStr_listView->proxyModel();
    if (enableSorting_checkBox->isChecked())
        proxy->sort(0, ascending_radioButton->isChecked() ? Qt::AscendingOrder : Qt::DescendingOrder);
    else
        proxy->sort(-1);
}

// Reads the controls of the chosen type only, so no keys of another type get into the result.
// Entry 0 and no entry at all (-1) both give single-line text. The loader compares with the words
// written here, so both have to change together.
QHash<QString, QVariant> ZValueTypeWidget::formProperties() const
{
    QHash<QString, QVariant> hash;
    const auto text = [&hash](const char* lines) {
        hash.insert(QStringLiteral("type"), QStringLiteral("text"));
        hash.insert(QStringLiteral("numlines"), QLatin1String(lines));
    };
    switch (value_comboBox->currentIndex()) {
    case 1:
        text("multiple");
        break;
    case 2:
        text("delim");
        break;
    case 3:
        hash.insert(QStringLiteral("type"), QStringLiteral("combo"));
        hash.insert(QStringLiteral("editable"), valueStr_checkBox->isChecked());
        hash.insert(QStringLiteral("comboItemsFilename"), storedListName());
        break;
    case 4: {
        hash.insert(QStringLiteral("type"), QStringLiteral("number"));
        hash.insert(QStringLiteral("numDec"), valueNum_numDec_spinBox->value());
        hash.insert(QStringLiteral("min"), valueNum_min_doubleSpinBox->value());
        hash.insert(QStringLiteral("max"), valueNum_max_doubleSpinBox->value());
        QString display;
        if (valueNum_num_radioButton->isChecked())
            display = QStringLiteral("number");
        else if (valueNum_currency_radioButton->isChecked())
            display = QStringLiteral("currency");
        else if (valueNum_percentage_radioButton->isChecked())
            display = QStringLiteral("percent");
        else if (valueNum_ratio_radioButton->isChecked())
            display = QStringLiteral("ratio");
        hash.insert(QStringLiteral("display"), display);
        // The keys k, m and b exist only for currency, and vis only while the visual aid is on, so
        // a reader must allow for their absence.
        if (display == QLatin1String("currency")) {
            hash.insert(QStringLiteral("k"), valueNum_thousand_checkBox->isChecked());
            hash.insert(QStringLiteral("m"), valueNum_million_checkBox->isChecked());
            hash.insert(QStringLiteral("b"), valueNum_billion_checkBox->isChecked());
        }
        const bool visaid = valueNum_visAid_checkBox->isChecked();
        hash.insert(QStringLiteral("visaid"), visaid);
        if (visaid) {
            QString vis;
            if (valueNum_slider_radioButton->isChecked())
                vis = QStringLiteral("slider");
            else if (valueNum_progbar_radioButton->isChecked())
                vis = QStringLiteral("progbar");
            else if (valueNum_rating_radioButton->isChecked())
                vis = QStringLiteral("rating");
            hash.insert(QStringLiteral("vis"), vis);
        }
        break;
    }
    case 5:
        hash.insert(QStringLiteral("type"), QStringLiteral("datetime"));
        hash.insert(QStringLiteral("format"), valueDateTime_lineEdit->text());
        hash.insert(QStringLiteral("calendarpopup"), valueDateTime_calendarpopup_checkBox->isChecked());
        break;
    case 6:
        hash.insert(QStringLiteral("type"), QStringLiteral("web"));
        break;
    case 7:
        hash.insert(QStringLiteral("type"), QStringLiteral("item"));
        break;
    default:
        text("single");
        break;
    }
    return hash;
}

// Gives the bare name for a file directly inside the dtg library folder and the absolute path for
// one elsewhere: colours.dtl in that folder yields "colours.dtl", a copy in a subfolder its full
// path.
QString ZValueTypeWidget::storedListName() const
{
    const QFileInfo file(valueStr_listView->fileName);
    const QString folder = libraryFolder(QStringLiteral("dtg")).canonicalPath();
    // Canonical paths resolve links, so one folder reached by two routes still compares equal.
    // They are empty for a missing folder; testing the file first ensures that its own folder
    // exists, so two empty strings cannot match.
    if (file.exists() && QFileInfo(file.absolutePath()).canonicalFilePath() == folder)
        return file.fileName();
    return file.absoluteFilePath();
}

// For a list the file is settled first, because the hash holds only its name. Cancel or a failed
// save stops here with the tree untouched. The missing tree view is tested only after this, so the
// list can be saved without one.
void ZValueTypeWidget::on_value_setCurrent_pushButton_clicked()
{
    QHash<QString, QVariant> hash;
    if (value_comboBox->currentIndex() == 3) {
        ZValueTypeList* list = valueStr_listView;
        if ((list->untitled || list->modified) && !saveListChanges())
            return;
        // Still untitled or modified here means the answer was No. No file matches the rows then,
        // so plain single-line text is set instead of a reference to one.
        if (list->untitled || list->modified) {
            hash.insert(QStringLiteral("type"), QStringLiteral("text"));
            hash.insert(QStringLiteral("numlines"), QStringLiteral("single"));
        } else {
            // Built only now, since Save As may just have given the list its file name. The tree's
            // model loads the list before changeDataType() passes on the hash that names it.
            hash = formProperties();
            if (treeView)
                treeView->treeModel()->loadListFile(hash.value(QStringLiteral("comboItemsFilename")).toString());
        }
    } else {
        hash = formProperties();
    }
    if (!treeView)
        return;
    treeView->changeDataType(hash);
    emit indexChanged(treeView->selectionModel()->currentIndex(), QModelIndex());
}

void ZValueTypeWidget::on_loadFromCurrent_pushButton_clicked()
{
    if (!treeView)
        return;
    const QModelIndex current = treeView->selectionModel()->currentIndex();
    // An invalid index, or data that is not a hash, gives an empty type, which ends in the last
    // branch and picks Single Line Text.
    const QHash<QString, QVariant> hash = current.isValid() ? current.data(266).toHash() : QHash<QString, QVariant>();
    const QString type = hash.value(QStringLiteral("type")).toString();
    // Also switches the page, through the combo box's signal. It resets nothing, so a control that
    // is not set below keeps its earlier state.
    const auto choose = [this](int entry) { value_comboBox->setCurrentIndex(entry); };
    if (type == QLatin1String("text")) {
        const QString lines = hash.value(QStringLiteral("numlines")).toString();
        if (lines == QLatin1String("single"))
            choose(0);
        else if (lines == QLatin1String("multiple"))
            choose(1);
        else if (lines == QLatin1String("delim"))
            choose(2);
    } else if (type == QLatin1String("combo")) {
        choose(3);
        valueStr_checkBox->setChecked(hash.value(QStringLiteral("editable")).toBool());
    } else if (type == QLatin1String("number")) {
        choose(4);
        // The decimals go first, because their change sets the precision of the two boxes below
        // and setValue() rounds to it: with 0 decimals still in force, a stored 2.75 would arrive
        // as 3. A missing key reads as 0.
        valueNum_numDec_spinBox->setValue(hash.value(QStringLiteral("numDec")).toInt());
        valueNum_min_doubleSpinBox->setValue(hash.value(QStringLiteral("min")).toDouble());
        valueNum_max_doubleSpinBox->setValue(hash.value(QStringLiteral("max")).toDouble());
        const QString display = hash.value(QStringLiteral("display")).toString();
        // An unknown word leaves the checked button alone. Checking Currency also enables the K, M
        // and B boxes through its toggled signal.
        if (display == QLatin1String("number"))
            valueNum_num_radioButton->setChecked(true);
        else if (display == QLatin1String("currency"))
            valueNum_currency_radioButton->setChecked(true);
        else if (display == QLatin1String("percent"))
            valueNum_percentage_radioButton->setChecked(true);
        else if (display == QLatin1String("ratio"))
            valueNum_ratio_radioButton->setChecked(true);
        valueNum_visAid_checkBox->setChecked(hash.value(QStringLiteral("visaid")).toBool());
        // The group listens to clicked, which setChecked() does not send, so its state is set by
        // hand.
        valueNum_visAid_groupBox->setEnabled(valueNum_visAid_checkBox->isChecked());
        const QString vis = hash.value(QStringLiteral("vis")).toString();
        if (vis == QLatin1String("slider"))
            valueNum_slider_radioButton->setChecked(true);
        else if (vis == QLatin1String("progbar"))
            valueNum_progbar_radioButton->setChecked(true);
        else if (vis == QLatin1String("rating"))
            valueNum_rating_radioButton->setChecked(true);
    } else if (type == QLatin1String("datetime")) {
        choose(5);
        valueDateTime_lineEdit->setText(hash.value(QStringLiteral("format")).toString());
        valueDateTime_calendarpopup_checkBox->setChecked(hash.value(QStringLiteral("calendarpopup")).toBool());
    } else if (type == QLatin1String("web")) {
        choose(6);
    } else if (type == QLatin1String("item")) {
        choose(7);
    } else {
        choose(0);
    }
}

void ZValueTypeWidget::showListName()
{
    const QFileInfo file(valueStr_listView->fileName);
    // Drops the last suffix only: colours.v2.dtl shows as colours.v2. The new text also replaces
    // any star in the label.
    valueStr_filename_label->setText(file.completeBaseName());
    valueStr_filename_label->setToolTip(valueStr_listView->fileName);
    // From here on saveList() uses save() instead of saveAs(), so call this only once the list has
    // been read from or written to a file.
    valueStr_listView->untitled = false;
}

void ZValueTypeWidget::openList()
{
    trainingModeList_checkBox->setChecked(false);
    const QDir folder = libraryFolder(QStringLiteral("dtg"));
    // Asks about changed rows only; a new list without edits is replaced at once. After No the
    // changes last until a file is really opened, so cancelling the next dialog keeps them.
    if (valueStr_listView->modified && !saveListChanges())
        return;
    const QString name = ZPrompt::openFileName(this, tr("Open File"), folder.path(), tr("Data Tag Files (*.dtl)"));
    if (name.isEmpty() || !valueStr_listView->open(name))
        return;
    updateListModified();
    showListName();
}

// Returns true only when the list reports a successful save. On failure the modified flag, the
// star and the Save button stay as they were, but training mode has been switched off already.
bool ZValueTypeWidget::saveList()
{
    trainingModeList_checkBox->setChecked(false);
    if (valueStr_listView->untitled) {
        if (!valueStr_listView->saveAs())
            return false;
        updateListModified();
        showListName();
        return true;
    }
    if (!valueStr_listView->save())
        return false;
    updateListModified();
    return true;
}

// Does for any list what saveList() does for an untitled one: the label and the untitled flag
// follow the file just written.
bool ZValueTypeWidget::saveAsList()
{
    trainingModeList_checkBox->setChecked(false);
    if (!valueStr_listView->saveAs())
        return false;
    updateListModified();
    showListName();
    return true;
}

// True means "carry on", not "saved": it follows a successful save and also No, while Cancel and a
// failed save give false. No leaves the modified flag set, so a caller that needs a saved list
// must test the flags again, as Set Current does.
bool ZValueTypeWidget::saveListChanges()
{
    const ZPrompt::Button answer = ZPrompt::question(this, tr("Save Changes?"),
        tr("Do You Want to Save the Changes to ") + valueStr_listView->fileName + QStringLiteral("?"),
        ZPrompt::Yes | ZPrompt::No | ZPrompt::Cancel, ZPrompt::Yes);
    if (answer == ZPrompt::Yes)
        return saveList();
    return answer == ZPrompt::No;
}

void ZValueTypeWidget::checkListModified(int index)
{
    ZValueTypeList* list = valueStr_listView;
    // With savedIndex at 4, undoing to 3 marks the list as modified and redoing to 4 clears the
    // mark again.
    if (index == list->savedIndex) {
        updateListModified();
        return;
    }
    // Acts only on the step from unmodified to modified, so a second edit does not add a second
    // star.
    if (!list->modified) {
        list->modified = true;
        valueStr_filename_label->setText(valueStr_filename_label->text() + QLatin1Char('*'));
        valueStr_save_pushButton->setEnabled(true);
    }
}

// Takes back what checkListModified() sets. It leaves savedIndex alone and relies on the list to
// keep that current; the next move of the undo stack is compared with it.
void ZValueTypeWidget::updateListModified()
{
    valueStr_save_pushButton->setEnabled(false);
    valueStr_listView->modified = false;
    QString label = valueStr_filename_label->text();
    // This also runs when no star is shown, so the last character is tested before it is cut off.
    if (label.endsWith(QLatin1Char('*')))
        label.chop(1);
    valueStr_filename_label->setText(label);
}
