// The main window's About box and the read-only dialog that shows a text
// compiled into the program (licence agreement, terms, third-party notices).
#include "ZWindow.h"

#include "ZServiceHosts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int AboutPictureSide = 128;
constexpr int DocumentWidth = 720;
constexpr int DocumentHeight = 540;
constexpr int DocumentPointSize = 9;

struct Document
{
    const char* button;
    const char* title;
    const char* path;
};

// aboutMessageBox() makes one button per row, so a further text needs a row here and no other
// code. The rows have static storage, which lets the box work with plain pointers to them.
constexpr Document Documents[] = {
    {"License Agreement", "End User License Agreement", ":/licenses/eula-english.txt"},
    {"Terms of Service", "Terms of Service", ":/licenses/terms-conditions-english.txt"},
    {"3rd Party Licenses", "Third-Party Software Notices", ":/licenses/third-party-licenses.txt"},
};

} // namespace

void ZWindow::aboutMessageBox()
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("About Zelmor"));
    // The ratio is kept inside the square: a 256 by 128 picture would come out as 128 by 64.
    box.setIconPixmap(QPixmap(QStringLiteral(":/img/zelmor_icon_tile.png"))
                          .scaled(AboutPictureSide, AboutPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    box.setTextFormat(Qt::RichText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Each arg() applies to its own literal, so a percent sign in the version is not taken for a
    // placeholder. The version is escaped because the box reads its text as HTML.
    box.setText(QStringLiteral("Version ") + QCoreApplication::applicationVersion().toHtmlEscaped()
        + QStringLiteral("<br/><br/><a href=\"%1\">Homepage</a>").arg(QLatin1String(ZServiceHosts::HomePageUrl))
        + QStringLiteral("<br/><br/><a href=\"%1\">Privacy Policy</a>")
              .arg(QLatin1String(ZServiceHosts::PrivacyPolicyUrl))
        + QStringLiteral("<br/><br/>© Zelmor Software. All rights reserved."));
    const QList<QLabel*> labels = box.findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setOpenExternalLinks(true);

    // Close has the reject role and the document buttons the help role, so Escape resolves to this
    // button.
    box.addButton(QMessageBox::Close);
    QHash<QAbstractButton*, const Document*> documents;
    for (const Document& document : Documents)
        documents.insert(box.addButton(QLatin1String(document.button), QMessageBox::HelpRole), &document);
    // Close is not in the hash, so value() gives null for it and no dialog opens. Capturing the
    // hash by reference holds because clicks arrive while exec() below is still running.
    connect(&box, &QMessageBox::buttonClicked, this, [this, &documents](QAbstractButton* button) {
        if (const Document* document = documents.value(button))
            showDocumentDialog(QLatin1String(document->title), QLatin1String(document->path));
    });
    box.exec();
}

void ZWindow::showDocumentDialog(const QString& title, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = QString::fromUtf8(file.readAll());

    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    // The dialog is deleted with its children once it closes, so none of these pointers may be
    // used after exec() returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(DocumentWidth, DocumentHeight);
    auto* view = new QTextEdit(dialog);
    view->setReadOnly(true);
    // The desktop's fixed-pitch font: the notices line up in columns.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(DocumentPointSize);
    view->setFont(font);
    // Set as plain text, so angle brackets in a notice show as they stand instead of being read as
    // markup.
    view->setPlainText(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(view);
    layout->addWidget(buttons);
    dialog->exec();
}
