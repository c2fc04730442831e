#pragma once

#include <QMainWindow>
#include <QString>
#include <QTextListFormat>

class QAction;
class QComboBox;
class QFontComboBox;
class QPrinter;
class QTextCharFormat;
class QTextEdit;
class QToolButton;

// The small word processor in which a long DataTag text value is edited: a
// window modal to the tree's window, with character and paragraph
// formatting, lists, links, images carried inside the HTML, cleaning of
// pasted formatting, and opening, saving (as HTML), printing and PDF export
// of the text. The value editor reads `textArea` once the window has hidden
// and stores it only when `accepted` is set. GUI thread only.
class TextEdit : public QMainWindow
{
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);
    ~TextEdit() override;

    // Reads an HTML or text file into the text area; false (text area
    // unchanged) when it does not exist, cannot be read or is a zip archive
    // such as an OpenDocument file.
    bool load(const QString& name);
    bool maybeSave();
    void setCurrentFileName(const QString& name);
    QString currentFileName() const { return currentFile; }

    // The whole-document part of Clean Formatting on HTML text: style
    // blocks, paragraph and list attributes and body styles other than font
    // family, size and weight go; adjacent lists merge; empty elements go.
    static QString cleanHtml(QString html);
    // The HTML inserted for a link: both texts escaped.
    static QString linkHtml(const QString& url, const QString& text);
    // Images wider than this are scaled down to it when inserted.
    static constexpr int MaxImageWidth = 400;

    QTextEdit* textArea = nullptr;
    bool accepted = false;

public slots:
    void fileOpen();
    bool fileSave();
    bool fileSaveAs();
    void filePrint();
    void filePrintPreview();
    void filePrintPdf();
    void cleanFormatting();
    void clearFormatting();
    void textBold();
    void textUnderline();
    void textItalic();
    void textScript(bool checked);
    void textFamily(const QString& family);
    void textSize(const QString& size);
    void textStyle(int styleIndex);
    void textColor();
    void backgroundColor();
    void textAlign(QAction* action);
    void indent();
    void unindent();
    void currentCharFormatChanged(const QTextCharFormat& format);
    void cursorPositionChanged();
    void insertLink();
    void insertImage();
    void clipboardDataChanged();
    void printPreview(QPrinter* printer);
    void accept();
    void reject();

public:
    void fontChanged(const QFont& font);
    void alignmentChanged(Qt::Alignment alignment);
    void applyList(QTextListFormat::Style style);
    void mergeFormatOnWordOrSelection(const QTextCharFormat& format);
    void modifyIndentation(int amount);
    // Inserts the picture file at the cursor; false when it does not load.
    bool insertImageFile(const QString& path);
    // Exports the document as PDF to the file (".pdf" added without suffix).
    bool exportPdf(QString fileName);

    QAction* actionSave = nullptr;
    QAction* actionTextBold = nullptr;
    QAction* actionTextUnderline = nullptr;
    QAction* actionTextItalic = nullptr;
    QAction* actionTextColor = nullptr;
    QAction* actionBackgroundColor = nullptr;
    QAction* actionCleanFormatting = nullptr;
    QAction* actionClearFormatting = nullptr;
    QAction* actionAlignLeft = nullptr;
    QAction* actionAlignCenter = nullptr;
    QAction* actionAlignRight = nullptr;
    QAction* actionAlignJustify = nullptr;
    QAction* actionIndentLess = nullptr;
    QAction* actionIndentMore = nullptr;
    QAction* actionSubscript = nullptr;
    QAction* actionSuperscript = nullptr;
    QAction* actionUndo = nullptr;
    QAction* actionRedo = nullptr;
    QAction* actionCut = nullptr;
    QAction* actionCopy = nullptr;
    QAction* actionPaste = nullptr;
    QAction* actionQuit = nullptr;
    QToolButton* bulletListButton = nullptr;
    QToolButton* numberedListButton = nullptr;
    QFontComboBox* comboFont = nullptr;
    QComboBox* comboSize = nullptr;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setupFileActions();
    void setupEditActions();
    void setupTextActions();
    void changeIndentation(int amount);

    QString currentFile;
};
