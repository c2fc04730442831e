// The rich-text window: building it, its files, printing and closing.
// Formatting, lists, links and images live in TextEditFormat.cpp.
#include "TextEdit.h"

#include "ZAtomicFile.h"
#include "ZIconUtils.h"
#include "ZPrompt.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The macro only marks the text for translation under the TextEdit context; the lookup happens
// where tr() is called on it, so the context has to match the class.
const char* const HtmlFilter = QT_TRANSLATE_NOOP("TextEdit", "HTML-Files (*.htm *.html);;All Files (*)");
// What is saved is HTML: a name without an HTML suffix gets ".html".
const char* const HtmlSaveFilter = QT_TRANSLATE_NOOP("TextEdit", "HTML-Files (*.html *.htm);;All Files (*)");

// The first bytes of a zip archive (an OpenDocument file is one).
bool isZipArchive(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

// The list can be empty where the platform has no such folder, and first() needs at least one
// element.
QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    return locations.isEmpty() ? QString() : locations.first();
}

} // namespace

// Builds the window in a fixed order: the editor, then the actions, then the signal connections
// that need both. Qt::Window makes it a separate top-level window although it has a parent, and
// the parent still owns it.
TextEdit::TextEdit(QWidget* parent)
    : QMainWindow(parent, Qt::Window)
{
    // Blocks input to the parent window only, not to the whole application.
    setWindowModality(Qt::WindowModal);
    setToolButtonStyle(Qt::ToolButtonFollowStyle);

    textArea = new QTextEdit(this);
    // These calls fill the action members. The connections further down pass those pointers as
    // receivers, so they have to be set by then.
    setupFileActions();
    setupEditActions();
    setupTextActions();

    textArea->setFontFamily(QStringLiteral("Inter"));
    textArea->setFontPointSize(12);
    textArea->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Events for the editor now pass through this object's eventFilter before the editor handles
    // them.
    textArea->installEventFilter(this);
    connect(textArea, &QTextEdit::currentCharFormatChanged, this, &TextEdit::currentCharFormatChanged);
    connect(textArea, &QTextEdit::cursorPositionChanged, this, &TextEdit::cursorPositionChanged);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(textArea);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, central);
    connect(buttons, &QDialogButtonBox::accepted, this, &TextEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TextEdit::reject);
    layout->addWidget(buttons);
    setCentralWidget(central);

    // Runs before the document's signals are connected, so it sets the title and the unmodified
    // state without reaching the Save action.
    setCurrentFileName(QString());
    // The font was set before currentCharFormatChanged was connected, so no signal has reported
    // the starting state. These two calls pass it on directly.
    fontChanged(textArea->font());
    alignmentChanged(textArea->alignment());

    QTextDocument* document = textArea->document();
    connect(document, &QTextDocument::modificationChanged, actionSave, &QAction::setEnabled);
    connect(document, &QTextDocument::modificationChanged, this, &QWidget::setWindowModified);
    connect(document, &QTextDocument::undoAvailable, actionUndo, &QAction::setEnabled);
    connect(document, &QTextDocument::redoAvailable, actionRedo, &QAction::setEnabled);
    // The connections above report changes only. The current values are copied once here,
    // otherwise the actions would keep whatever state they were created with until the first edit.
    setWindowModified(document->isModified());
    actionSave->setEnabled(document->isModified());
    actionUndo->setEnabled(document->isUndoAvailable());
    actionRedo->setEnabled(document->isRedoAvailable());
    connect(actionUndo, &QAction::triggered, textArea, &QTextEdit::undo);
    connect(actionRedo, &QAction::triggered, textArea, &QTextEdit::redo);
    // copyAvailable fires when a selection appears or goes away. A new editor has none, so Cut and
    // Copy start disabled and wait for that signal.
    actionCut->setEnabled(false);
    actionCopy->setEnabled(false);
    connect(actionCut, &QAction::triggered, textArea, &QTextEdit::cut);
    connect(actionCopy, &QAction::triggered, textArea, &QTextEdit::copy);
    connect(actionPaste, &QAction::triggered, textArea, &QTextEdit::paste);
    connect(textArea, &QTextEdit::copyAvailable, actionCut, &QAction::setEnabled);
    connect(textArea, &QTextEdit::copyAvailable, actionCopy, &QAction::setEnabled);
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this, &TextEdit::clipboardDataChanged);

    // Waits until control is back in the event loop, when the caller has finished its current
    // step. With the editor as context object, the call is dropped if the editor is destroyed
    // first.
    QTimer::singleShot(0, textArea, [this] { textArea->setFocus(); });
}

TextEdit::~TextEdit() = default;

void TextEdit::setupFileActions()
{
    QToolBar* bar = addToolBar(tr("File Actions"));
    QMenu* menu = menuBar()->addMenu(tr("&File"));

    QAction* open = menu->addAction(
        ZIconUtils::loadSvgIcon(QStringLiteral("folder_open")), tr("&Open..."), this, &TextEdit::fileOpen);
    open->setShortcut(QKeySequence::Open);
    bar->addAction(open);
    menu->addSeparator();

    actionSave
        = menu->addAction(ZIconUtils::loadSvgIcon(QStringLiteral("save")), tr("&Save"), this, &TextEdit::fileSave);
    actionSave->setShortcut(QKeySequence::Save);
    // Nothing has been edited yet; from here on the document's modificationChanged signal switches
    // this action.
    actionSave->setEnabled(false);
    bar->addAction(actionSave);

    QAction* saveAs = menu->addAction(tr("Save &As..."), this, &TextEdit::fileSaveAs);
    saveAs->setPriority(QAction::LowPriority);
    menu->addSeparator();

    QAction* print = menu->addAction(
        ZIconUtils::loadSvgIcon(QStringLiteral("print")), tr("&Print..."), this, &TextEdit::filePrint);
    // A tool bar that shows text beside its icons leaves the text out for low priority actions,
    // which keeps the bar short.
    print->setPriority(QAction::LowPriority);
    print->setShortcut(QKeySequence::Print);
    bar->addAction(print);
    menu->addAction(
        ZIconUtils::loadSvgIcon(QStringLiteral("print")), tr("Print Preview..."), this, &TextEdit::filePrintPreview);
    QAction* pdf = menu->addAction(
        ZIconUtils::loadSvgIcon(QStringLiteral("picture_as_pdf")), tr("&Export PDF..."), this, &TextEdit::filePrintPdf);
    pdf->setPriority(QAction::LowPriority);
    pdf->setShortcut(Qt::CTRL | Qt::Key_D);
    bar->addAction(pdf);
    menu->addSeparator();

    // Leaves like Cancel: the value editor still owns the window and deletes
    // it once the edit has ended.
    actionQuit = menu->addAction(tr("&Quit"), this, &TextEdit::reject);
    actionQuit->setShortcut(Qt::CTRL | Qt::Key_Q);
}

void TextEdit::setupEditActions()
{
    QToolBar* bar = addToolBar(tr("Edit Actions"));
    QMenu* menu = menuBar()->addMenu(tr("&Edit"));
    // Puts one and the same action into the menu and the tool bar, so enabling or disabling it
    // changes both places. It connects nothing: the constructor later links these actions to the
    // editor's own slots.
    auto add = [&](const char* icon, const QString& text, QKeySequence::StandardKey key, bool low) {
        QAction* action = menu->addAction(ZIconUtils::loadSvgIcon(QLatin1String(icon)), text);
        action->setShortcut(key);
        if (low)
            action->setPriority(QAction::LowPriority);
        bar->addAction(action);
        return action;
    };
    actionUndo = add("undo", tr("&Undo"), QKeySequence::Undo, false);
    actionRedo = add("redo", tr("&Redo"), QKeySequence::Redo, true);
    menu->addSeparator();
    actionCut = add("content_cut", tr("Cu&t"), QKeySequence::Cut, true);
    actionCopy = add("content_copy", tr("&Copy"), QKeySequence::Copy, true);
    actionPaste = add("content_paste", tr("&Paste"), QKeySequence::Paste, true);
    // The clipboard signal tells of later changes only, so the state of Paste is worked out once
    // here. It has to come after actionPaste is created, because the function uses that pointer.
    clipboardDataChanged();
}

void TextEdit::setupTextActions()
{
    // Creates an action that belongs to the window but is not yet shown anywhere; the menu and the
    // tool bars below take the same objects. An empty key sequence leaves the action without a
    // shortcut.
    auto make = [this](const char* icon, const QString& text, const QKeySequence& key, bool checkable, bool low) {
        auto* action = new QAction(ZIconUtils::loadSvgIcon(QLatin1String(icon)), text, this);
        if (!key.isEmpty())
            action->setShortcut(key);
        action->setCheckable(checkable);
        if (low)
            action->setPriority(QAction::LowPriority);
        return action;
    };

    actionTextBold = make("format_bold", tr("&Bold"), Qt::CTRL | Qt::Key_B, true, true);
    // The font set on an action is used to draw its own menu entry, so Bold appears in bold.
    // Italic and Underline do the same below.
    QFont bold;
    bold.setBold(true);
    actionTextBold->setFont(bold);
    connect(actionTextBold, &QAction::triggered, this, &TextEdit::textBold);
    actionTextItalic = make("format_italic", tr("&Italic"), Qt::CTRL | Qt::Key_I, true, true);
    QFont italic;
    italic.setItalic(true);
    actionTextItalic->setFont(italic);
    connect(actionTextItalic, &QAction::triggered, this, &TextEdit::textItalic);
    actionTextUnderline = make("format_underlined", tr("&Underline"), Qt::CTRL | Qt::Key_U, true, true);
    QFont underline;
    underline.setUnderline(true);
    actionTextUnderline->setFont(underline);
    connect(actionTextUnderline, &QAction::triggered, this, &TextEdit::textUnderline);
    actionSubscript = make("subscript", tr("Subscri&pt"), Qt::CTRL | Qt::SHIFT | Qt::Key_Equal, true, true);
    connect(actionSubscript, &QAction::triggered, this, &TextEdit::textScript);
    actionSuperscript = make("superscript", tr("Su&perscript"), Qt::CTRL | Qt::SHIFT | Qt::Key_Minus, true, true);
    connect(actionSuperscript, &QAction::triggered, this, &TextEdit::textScript);
    actionTextColor = make("format_color_text", tr("Text &Color..."), {}, false, false);
    connect(actionTextColor, &QAction::triggered, this, &TextEdit::textColor);
    actionBackgroundColor = make("format_color_fill", tr("Backgroun&d Color..."), {}, false, false);
    connect(actionBackgroundColor, &QAction::triggered, this, &TextEdit::backgroundColor);
    actionIndentLess = make("format_indent_decrease", tr("&Unindent"), Qt::CTRL | Qt::Key_BracketLeft, false, true);
    connect(actionIndentLess, &QAction::triggered, this, &TextEdit::unindent);
    actionIndentMore = make("format_indent_increase", tr("&Indent"), Qt::CTRL | Qt::Key_BracketRight, false, true);
    connect(actionIndentMore, &QAction::triggered, this, &TextEdit::indent);

    // An action group is exclusive by default: checking one alignment unchecks the others. Its
    // triggered signal hands over the chosen action, so a single slot serves all four.
    auto* alignGroup = new QActionGroup(this);
    connect(alignGroup, &QActionGroup::triggered, this, &TextEdit::textAlign);
    actionAlignLeft = make("format_align_left", tr("&Left"), Qt::CTRL | Qt::Key_L, true, true);
    actionAlignCenter = make("format_align_center", tr("C&enter"), Qt::CTRL | Qt::Key_E, true, true);
    actionAlignRight = make("format_align_right", tr("&Right"), Qt::CTRL | Qt::Key_R, true, true);
    actionAlignJustify = make("format_align_justify", tr("&Justify"), Qt::CTRL | Qt::Key_J, true, true);
    // Only the order depends on the layout direction: left, center, right, justify in a
    // left-to-right interface and right, center, left, justify otherwise. The group, the menu and
    // the paragraph bar all use this one list and so stay in step.
    const QList<QAction*> alignments = QApplication::isLeftToRight()
        ? QList<QAction*>{actionAlignLeft, actionAlignCenter, actionAlignRight, actionAlignJustify}
        : QList<QAction*>{actionAlignRight, actionAlignCenter, actionAlignLeft, actionAlignJustify};
    for (QAction* action : alignments)
        alignGroup->addAction(action);

    QAction* link = make("link", tr("Insert &Link..."), Qt::CTRL | Qt::Key_K, false, false);
    connect(link, &QAction::triggered, this, &TextEdit::insertLink);
    QAction* image = make("add_photo_alternate", tr("Insert &Image..."), {}, false, false);
    connect(image, &QAction::triggered, this, &TextEdit::insertImage);
    actionCleanFormatting = make("format_paint", tr("Clean Formatting"), {}, false, false);
    connect(actionCleanFormatting, &QAction::triggered, this, &TextEdit::cleanFormatting);
    actionClearFormatting = make("format_clear", tr("Clear Formatting"), {}, false, false);
    connect(actionClearFormatting, &QAction::triggered, this, &TextEdit::clearFormatting);

    QMenu* menu = menuBar()->addMenu(tr("F&ormat"));
    menu->addActions({actionTextBold, actionTextItalic, actionTextUnderline, actionSubscript, actionSuperscript,
        actionTextColor, actionBackgroundColor});
    menu->addSeparator();
    menu->addActions({actionIndentLess, actionIndentMore});
    menu->addActions(alignments);
    menu->addActions({link, image, actionCleanFormatting, actionClearFormatting});

    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* format = addToolBar(tr("Format Actions"));
    comboFont = new QFontComboBox(format);
    format->addWidget(comboFont);
    // textActivated is sent when the user picks an entry, not when code changes the current one,
    // so updating the box from the program does not reformat the text.
    connect(comboFont, &QComboBox::textActivated, this, &TextEdit::textFamily);
    comboSize = new QComboBox(format);
    comboSize->setObjectName(QStringLiteral("comboSize"));
    // Lets the user type a size that is not among the standard ones, such as 13.
    comboSize->setEditable(true);
    for (int size : QFontDatabase::standardSizes())
        comboSize->addItem(QString::number(size));
    // findText gives -1 when the application font's size is not in the list, or when the font is
    // set in pixels and has no point size. The box then starts with no entry selected.
    comboSize->setCurrentIndex(comboSize->findText(QString::number(QApplication::font().pointSize())));
    format->addWidget(comboSize);
    connect(comboSize, &QComboBox::textActivated, this, &TextEdit::textSize);
    format->addSeparator();
    format->addActions({actionTextBold, actionTextItalic, actionTextUnderline});
    format->addSeparator();
    format->addActions({actionSubscript, actionSuperscript});
    format->addSeparator();
    format->addActions({actionTextColor, actionBackgroundColor});

    addToolBarBreak(Qt::TopToolBarArea);
    QToolBar* paragraph = addToolBar(tr("Paragraph Actions"));
    // Builds a split button: a click on the button itself applies the first style in the list, and
    // the arrow opens a menu with all of them. The list must not be empty, because its first
    // element is read without a check. The lambda captures by reference, which is fine only
    // because it is called within this function.
    auto listButton
        = [&](const char* icon, const QString& tip, const QList<std::pair<QString, QTextListFormat::Style>>& entries) {
              auto* button = new QToolButton(paragraph);
              button->setIcon(ZIconUtils::loadSvgIcon(QLatin1String(icon)));
              button->setToolTip(tip);
              button->setAutoRaise(true);
              button->setCheckable(true);
              button->setPopupMode(QToolButton::MenuButtonPopup);
              auto* list = new QMenu(button);
              for (const auto& entry : entries) {
                  // Copied into the handler by value, since the handler runs long after the loop
                  // and the entry list are gone.
                  const QTextListFormat::Style style = entry.second;
                  list->addAction(entry.first, this, [this, style] { applyList(style); });
              }
              list->addSeparator();
              list->addAction(tr("Remove list"), this, [this] { textStyle(0); });
              button->setMenu(list);
              const QTextListFormat::Style first = entries.first().second;
              connect(button, &QToolButton::clicked, this, [this, first] { applyList(first); });
              paragraph->addWidget(button);
              return button;
          };
    // The order of the entries matters: the first is what a plain click applies, so a disc list
    // here and a decimal list for the numbered button below.
    bulletListButton = listButton("format_list_bulleted", tr("Bullet list"),
        {{tr("Disc  (●)"), QTextListFormat::ListDisc}, {tr("Circle  (○)"), QTextListFormat::ListCircle},
            {tr("Square  (■)"), QTextListFormat::ListSquare}});
    numberedListButton = listButton("format_list_numbered", tr("Numbered list"),
        {{tr("Decimal  (1 2 3)"), QTextListFormat::ListDecimal},
            {tr("Lowercase alpha  (a b c)"), QTextListFormat::ListLowerAlpha},
            {tr("Uppercase alpha  (A B C)"), QTextListFormat::ListUpperAlpha},
            {tr("Lowercase roman  (i ii iii)"), QTextListFormat::ListLowerRoman},
            {tr("Uppercase roman  (I II III)"), QTextListFormat::ListUpperRoman}});
    paragraph->addActions({actionIndentLess, actionIndentMore});
    paragraph->addSeparator();
    paragraph->addActions(alignments);
    paragraph->addSeparator();
    paragraph->addActions({link, image});
    paragraph->addSeparator();
    paragraph->addActions({actionCleanFormatting, actionClearFormatting});
}

// --- Files ---

void TextEdit::setCurrentFileName(const QString& name)
{
    currentFile = name;
    textArea->document()->setModified(false);
    const QString shown = name.isEmpty() ? QStringLiteral("untitled.html") : QFileInfo(name).fileName();
    // Qt replaces [*] with the platform's modified mark or with nothing, as setWindowModified
    // says. For /tmp/notes.html the title text is "notes.html[*] - Rich Text".
    setWindowTitle(tr("%1[*] - %2").arg(shown, tr("Rich Text")));
    // Set directly as well, because the document sends no signal if it was already unmodified, and
    // in the constructor the connection does not exist yet.
    setWindowModified(false);
}

// Replaces the editor's content with a file. On failure it returns false before anything is
// changed, so the old text and file name stay.
bool TextEdit::load(const QString& name)
{
    QFile file(name);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    // readAll returns just the bytes and cannot report a failure, so the error is asked for
    // separately; otherwise a partly read file would pass for the whole one. Zip archives are
    // turned away because their bytes are not text.
    if (file.error() != QFileDevice::NoError || isZipArchive(bytes))
        return false;
    // Looks for a byte order mark or a charset declared in the HTML head. The decoder is invalid
    // when the declared charset is not supported, and UTF-8 is used instead.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // The choice rests on a quick look at the text for something like a tag, not on the file's
    // suffix.
    if (Qt::mightBeRichText(text))
        textArea->setHtml(text);
    else
        textArea->setPlainText(QString::fromLocal8Bit(bytes));
    setCurrentFileName(name);
    return true;
}

void TextEdit::fileOpen()
{
    const QString name = ZPrompt::openFileName(
        this, tr("Open File..."), firstLocation(QStandardPaths::DocumentsLocation), tr(HtmlFilter));
    if (!name.isEmpty())
        load(name);
}

bool TextEdit::fileSave()
{
    // With no name yet, fileSaveAs asks for one, stores it and calls back here. The name is then
    // set, so the two functions do not go round again.
    if (currentFile.isEmpty())
        return fileSaveAs();
    QTextDocument* document = textArea->document();
    // HTML in UTF-8, which the document declares in its head.
    const QByteArray html = document->toHtml().toUtf8();
    // write returns the number of bytes taken, or -1 on error. Anything but the full size is
    // reported to the atomic writer as a failure.
    const bool ok
        = writeFileAtomically(currentFile, [&html](QIODevice* device) { return device->write(html) == html.size(); });
    if (ok)
        document->setModified(false);
    return ok;
}

bool TextEdit::fileSaveAs()
{
    const QString name = ZPrompt::saveFileName(this, tr("Save as..."),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), tr(HtmlSaveFilter));
    // A cancelled dialog counts as not saved. When the call came from maybeSave, that false keeps
    // the window open.
    if (name.isEmpty())
        return false;
    setCurrentFileName(name);
    return fileSave();
}

void TextEdit::filePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // Printing just the selection is offered only if there is one. The dialog stores the choice in
    // the printer, and the editor's print follows it.
    if (textArea->textCursor().hasSelection())
        dialog.setOption(QAbstractPrintDialog::PrintSelection);
    dialog.setWindowTitle(tr("Print Document"));
    if (dialog.exec() == QDialog::Accepted)
        textArea->print(&printer);
}

void TextEdit::filePrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for its pages through this signal, again whenever the settings change, so
    // it must be connected before exec. Printer and dialog live on the stack, which works because
    // exec returns only after the preview is closed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &TextEdit::printPreview);
    preview.exec();
}

void TextEdit::printPreview(QPrinter* printer)
{
    textArea->print(printer);
}

void TextEdit::filePrintPdf()
{
    const QString name = ZPrompt::saveFileName(this, QStringLiteral("Export PDF"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QStringLiteral("*.pdf"));
    if (!name.isEmpty())
        exportPdf(name);
}

// Writes the document as a PDF without showing a dialog. The name is taken by value because it may
// be adjusted before use.
bool TextEdit::exportPdf(QString fileName)
{
    if (fileName.isEmpty())
        return false;
    // The result can differ from the name passed in, so the printer and the check at the end both
    // use this one.
    fileName = ZPrompt::saveName(fileName, {QStringLiteral("pdf")});
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    textArea->document()->print(&printer);
    return QFileInfo::exists(fileName);
}

void TextEdit::clipboardDataChanged()
{
    // mimeData can be null when the clipboard has nothing to give. Paste depends on text being
    // present, so a clipboard holding just a picture leaves it disabled.
    if (const QMimeData* data = QApplication::clipboard()->mimeData())
        actionPaste->setEnabled(data->hasText());
    else
        actionPaste->setEnabled(false);
}

// --- Closing ---

void TextEdit::accept()
{
    // Set before hide, so that code reacting to the window being hidden already finds the answer.
    accepted = true;
    hide();
}

// Serves both the Cancel button and the Quit action. Hiding sends no close event, so the question
// in maybeSave is not asked and the edited text stays in the editor.
void TextEdit::reject()
{
    accepted = false;
    hide();
}

// Reached when the window itself is closed, for example from its title bar. An ignored event
// leaves the window open with its text.
void TextEdit::closeEvent(QCloseEvent* event)
{
    if (maybeSave())
        event->accept();
    else
        event->ignore();
}

// Returns whether the window may close.
bool TextEdit::maybeSave()
{
    // Names beginning with ":/" point into Qt's compiled-in resources, which cannot be written, so
    // there is no point in offering to save.
    if (!textArea->document()->isModified() || currentFile.startsWith(QStringLiteral(":/")))
        return true;
    const ZPrompt::Button answer = ZPrompt::warning(this, tr("Application"),
        tr("The document has been modified.\nDo you want to save your changes?"),
        ZPrompt::Save | ZPrompt::Discard | ZPrompt::Cancel);
    // Choosing Save allows closing only if the save succeeded; a failed write or a cancelled file
    // dialog keeps the window open.
    if (answer == ZPrompt::Save)
        return fileSave();
    // Discard lets the window close without saving; Cancel gives false and keeps it open.
    return answer == ZPrompt::Discard;
}
