/*
 * Shows each request of the prompt layer as a modal Qt dialog and turns the user's reply into that
 * layer's own values. A call blocks in the dialog's event loop until it closes, and nothing is
 * kept between calls. Cancelling has its own result per kind: an empty list for files, no value
 * for a colour or a text, -1 for a choice. Saving may take several rounds, because a refused
 * replacement leads back to the file dialog.
 */
#include "ZWidgetPrompt.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The name is made final here, by the rule every save dialog shares (the
// chosen filter's suffixes first, then the others the filter offers), and
// the question before replacing a file is asked for that final name: Qt's
// own question comes before a suffix is added, and Qt adds one only to a
// name without a dot.
QString askSaveFileName(const ZPrompt::FileRequest& r)
{
    QFileDialog dialog(r.parent, r.caption, r.directory, r.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    // One dialog object serves all rounds, so answering No returns the user to it; cancelling it
    // ends the loop with an empty name.
    while (dialog.exec() == QDialog::Accepted) {
        QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty())
            return QString();
        QStringList suffixes = ZPrompt::filterSuffixes(dialog.selectedNameFilter());
        // Appends only suffixes not yet listed, so the chosen filter keeps its priority: chosen
        // [b] with offered [a, b] gives [b, a].
        for (const QString& suffix : ZPrompt::filterSuffixes(r.filter)) {
            if (!suffixes.contains(suffix))
                suffixes.append(suffix);
        }
        chosen = ZPrompt::saveName(chosen, suffixes);
        const QFileInfo info(chosen);
        if (!r.confirmOverwrite || !info.exists() || info.isDir())
            return chosen;
        // No is the default button, so a hasty Enter does not replace the file.
        const ZPrompt::Button answer = ZPrompt::warning(r.parent, r.caption,
            QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
            ZPrompt::Buttons(ZPrompt::Yes | ZPrompt::No), ZPrompt::No);
        if (answer == ZPrompt::Yes)
            return chosen;
        // Offers the completed name, suffix included, for the next round.
        dialog.selectFile(info.fileName());
    }
    return QString();
}

QMessageBox::Icon iconFor(ZPrompt::Kind kind)
{
    switch (kind) {
    case ZPrompt::Kind::Warning:
        return QMessageBox::Warning;
    case ZPrompt::Kind::Critical:
        return QMessageBox::Critical;
    case ZPrompt::Kind::Question:
        return QMessageBox::Question;
    case ZPrompt::Kind::Information:
        break;
    }
    // Also reached by a value outside the enum, so there is an icon for any input.
    return QMessageBox::Information;
}

} // namespace

// The prompt layer's button values are the message box's standard buttons.
static_assert(int(ZPrompt::Ok) == int(QMessageBox::Ok) && int(ZPrompt::Cancel) == int(QMessageBox::Cancel)
    && int(ZPrompt::Yes) == int(QMessageBox::Yes) && int(ZPrompt::No) == int(QMessageBox::No)
    && int(ZPrompt::Save) == int(QMessageBox::Save) && int(ZPrompt::Discard) == int(QMessageBox::Discard)
    && int(ZPrompt::Reset) == int(QMessageBox::Reset));

// Button values are cast straight across in both directions, which holds only while the
// static_assert above does.
ZPrompt::Button ZWidgetPrompt::message(const ZPrompt::Message& m)
{
    QMessageBox box(iconFor(m.kind), m.title, m.text, QMessageBox::StandardButtons(int(m.buttons)), m.parent);
    if (m.defaultButton != ZPrompt::NoButton)
        box.setDefaultButton(QMessageBox::StandardButton(int(m.defaultButton)));
    // Otherwise Qt guesses the format, and text that looks like HTML is rendered as rich text.
    if (m.plainText)
        box.setTextFormat(Qt::PlainText);
    if (!m.detailedText.isEmpty())
        box.setDetailedText(m.detailedText);
    for (const auto& [button, text] : m.buttonTexts) {
        // The lookup gives null for a button the box does not show; its text is then skipped.
        if (QAbstractButton* shown = box.button(QMessageBox::StandardButton(int(button))))
            shown->setText(text);
    }
    QCheckBox* check = nullptr;
    if (!m.checkBoxText.isEmpty()) {
        check = new QCheckBox(m.checkBoxText, &box);
        box.setCheckBox(check);
    }
    const auto answer = ZPrompt::Button(box.exec());
    // Written whichever button closed the box, and false when there was no check box.
    if (m.checkBoxChecked)
        *m.checkBoxChecked = check && check->isChecked();
    return answer;
}

QStringList ZWidgetPrompt::files(const ZPrompt::FileRequest& r)
{
    using Mode = ZPrompt::FileRequest::Mode;
    switch (r.mode) {
    case Mode::Open: {
        const QString file = QFileDialog::getOpenFileName(r.parent, r.caption, r.directory, r.filter);
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    case Mode::Save: {
        const QString file = askSaveFileName(r);
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    case Mode::Folder: {
        const QString folder = QFileDialog::getExistingDirectory(r.parent, r.caption, r.directory);
        return folder.isEmpty() ? QStringList() : QStringList{folder};
    }
    }
    return {};
}

std::optional<quint32> ZWidgetPrompt::color(const ZPrompt::ColorRequest& r)
{
    const QColorDialog::ColorDialogOptions options
        = r.showAlpha ? QColorDialog::ShowAlphaChannel : QColorDialog::ColorDialogOptions();
    // An invalid colour means cancelled, which keeps it apart from a chosen fully transparent
    // black, whose value is 0.
    const QColor chosen = QColorDialog::getColor(QColor::fromRgba(r.initialArgb), r.parent, r.title, options);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen.rgba();
}

std::optional<QString> ZWidgetPrompt::text(const ZPrompt::TextRequest& r)
{
    // An accepted empty text and a cancelled dialog both give an empty string; only this flag
    // tells them apart.
    bool ok = false;
    const QString answer = QInputDialog::getText(r.parent, r.title, r.label, QLineEdit::Normal, r.defaultText, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

int ZWidgetPrompt::choice(const ZPrompt::ChoiceRequest& r)
{
    QMessageBox box(iconFor(r.kind), r.title, r.text, QMessageBox::NoButton, r.parent);
    box.setInformativeText(r.informativeText);
    QList<QAbstractButton*> buttons;
    // Kept in request order, since the platform may lay the buttons out differently.
    for (int i = 0; i < r.buttons.size(); ++i)
        buttons.append(box.addButton(r.buttons.at(i), i == 0 ? QMessageBox::AcceptRole : QMessageBox::ActionRole));
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
    // An index outside the list, such as -1, or 2 with two buttons, makes Cancel the default.
    if (r.defaultIndex >= 0 && r.defaultIndex < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.at(r.defaultIndex)));
    else
        box.setDefaultButton(cancel);
    box.exec();
    // Cancel is not in the list, so it yields -1; the second of two choices yields 1.
    return int(buttons.indexOf(box.clickedButton()));
}
