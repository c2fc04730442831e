#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QWidget;

// The one door through which the program asks the user something: message
// boxes and file dialogs. The program installs a widget implementation at
// start-up; headless runs keep the default, which logs and answers with the
// given default; tests install a scripted one. GUI thread only.
class ZPrompt
{
public:
    enum Button {
        NoButton = 0x0,
        Ok = 0x400,
        Save = 0x800,
        Open = 0x2000,
        Yes = 0x4000,
        No = 0x10000,
        Abort = 0x40000,
        Retry = 0x80000,
        Ignore = 0x100000,
        Close = 0x200000,
        Cancel = 0x400000,
        Discard = 0x800000,
        Apply = 0x2000000,
        Reset = 0x4000000,
    };
    Q_DECLARE_FLAGS(Buttons, Button)

    enum class Kind { Information, Warning, Critical, Question };

    struct Message
    {
        Kind kind = Kind::Information;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        Buttons buttons = Ok;
        Button defaultButton = NoButton;
        // A check box under the text when not empty; its state when the box
        // closes goes to *checkBoxChecked.
        QString checkBoxText;
        bool* checkBoxChecked = nullptr;
        // Longer text behind the box's details button; none when empty.
        QString detailedText;
        // Own texts for some of the buttons instead of their standard ones.
        QList<std::pair<Button, QString>> buttonTexts;
        // Text and details shown as written, never as markup.
        bool plainText = false;
    };

    struct FileRequest
    {
        enum class Mode { Open, Save, Folder };
        Mode mode = Mode::Open;
        QWidget* parent = nullptr;
        QString caption;
        QString directory;
        QString filter;
        // Save mode: whether the dialog asks before an existing file is
        // replaced (a caller that asks in its own words turns it off).
        bool confirmOverwrite = true;
    };

    // A colour question; colours travel as 0xAARRGGBB so this layer needs
    // no GUI module.
    struct ColorRequest
    {
        QWidget* parent = nullptr;
        QString title;
        quint32 initialArgb = 0xff000000u;
        bool showAlpha = false;
    };

    // A line of text asked for, with a default answer.
    struct TextRequest
    {
        QWidget* parent = nullptr;
        QString title;
        QString label;
        QString defaultText;
    };

    // A box whose buttons carry texts of their own, in the given order,
    // followed by the standard Cancel (also the answer to Escape).
    struct ChoiceRequest
    {
        Kind kind = Kind::Question;
        QWidget* parent = nullptr;
        QString title;
        QString text;
        QString informativeText;
        QStringList buttons;
        int defaultIndex = 0; // -1: Cancel is the default
    };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual Button message(const Message& message) = 0;
        // Empty list: the user cancelled.
        virtual QStringList files(const FileRequest& request) = 0;
        // None: the user cancelled. Handlers without colour choice cancel.
        virtual std::optional<quint32> color(const ColorRequest& request);
        // None: the user cancelled. Handlers without text input cancel.
        virtual std::optional<QString> text(const TextRequest& request);
        // The index of the pressed button; -1 for Cancel. Handlers without choice boxes cancel.
        virtual int choice(const ChoiceRequest& request);
    };

    // Takes ownership. Passing null restores the headless default.
    static void setHandler(std::unique_ptr<Handler> handler);
    static Handler& handler();

    static Button information(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);
    static Button warning(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok,
        Button defaultButton = NoButton);
    static Button critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons = Ok);
    static Button question(QWidget* parent, const QString& title, const QString& text,
        Buttons buttons = Buttons(Yes | No), Button defaultButton = NoButton);

    // An information box with one OK button and a check box `checkBoxText`,
    // unticked at first; returns whether it was ticked when the box closed.
    static bool informationWithCheckBox(
        QWidget* parent, const QString& title, const QString& text, const QString& checkBoxText);

    static QString openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    // The name chosen in a save dialog, with the format's suffix added as
    // saveName says; the dialog asked before replacing that very file.
    static QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
        bool confirmOverwrite = true);
    // The suffixes the plain "*.ext" patterns of a name filter give, filter
    // by filter ("Image Files (*.png *.jpg)" -> png, jpg); ";;" parts each count.
    static QStringList filterSuffixes(const QString& filter);
    // The one rule of every save dialog: a file name already ending with
    // one of `suffixes` (ignoring case) keeps it, any other name gets the
    // first of them added; where the folder holds a file of that name but
    // for the case of its suffix, that file is the one named. A folder or an
    // empty name stays as it is.
    static QString saveName(const QString& chosen, const QStringList& suffixes);
    static QString existingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    static std::optional<quint32> colorArgb(QWidget* parent, const QString& title, quint32 initialArgb, bool showAlpha);
    static std::optional<QString> textInput(
        QWidget* parent, const QString& title, const QString& label, const QString& defaultText);
    static int choice(const ChoiceRequest& request);
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ZPrompt::Buttons)

// A handler for tests: answers from queues and records what was asked.
class ZScriptedPrompt : public ZPrompt::Handler
{
public:
    QList<ZPrompt::Message> asked;
    QList<ZPrompt::FileRequest> fileRequests;
    QList<ZPrompt::Button> answers; // taken front first; empty: the default button, else Ok
    QList<bool> checkBoxAnswers; // for messages with a check box, front first; empty: unticked
    QList<QStringList> fileAnswers; // taken front first; empty: cancelled
    QList<ZPrompt::ColorRequest> colorRequests;
    QList<std::optional<quint32>> colorAnswers; // taken front first; empty: cancelled
    QList<ZPrompt::TextRequest> textRequests;
    QList<std::optional<QString>> textAnswers; // taken front first; empty: cancelled
    QList<ZPrompt::ChoiceRequest> choiceRequests;
    QList<int> choiceAnswers; // taken front first; empty: the default index

    ZPrompt::Button message(const ZPrompt::Message& message) override;
    QStringList files(const ZPrompt::FileRequest& request) override;
    std::optional<quint32> color(const ZPrompt::ColorRequest& request) override;
    std::optional<QString> text(const ZPrompt::TextRequest& request) override;
    int choice(const ZPrompt::ChoiceRequest& request) override;
};
