/*
 * Routes the program's questions, file choices and other input through one replaceable handler.
 * The static functions pack their arguments into a request, pass it to the current handler and
 * turn its answer into a simple value; with no handler installed, HeadlessPrompt logs the question
 * and answers by itself. Names for saving get a second step, which settles the suffix against the
 * dialog's filter and the files already in the folder. ZScriptedPrompt is a handler that records
 * requests and replays prepared answers.
 */
#include "ZPrompt.h"

#include "ZLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Without a person to ask: log the question and take the default answer.
class HeadlessPrompt : public ZPrompt::Handler
{
public:
    ZPrompt::Button message(const ZPrompt::Message& m) override
    {
        qCWarning(lcUI).noquote() << "prompt (no user interface):" << m.title << "-" << m.text;
        // Without a default, the first of Cancel and No that is offered wins, so Ok | Cancel gives
        // Cancel. Ok is the last resort, even when it is not among the buttons.
        if (m.defaultButton != ZPrompt::NoButton)
            return m.defaultButton;
        if (m.buttons.testFlag(ZPrompt::Cancel))
            return ZPrompt::Cancel;
        if (m.buttons.testFlag(ZPrompt::No))
            return ZPrompt::No;
        return ZPrompt::Ok;
    }
    QStringList files(const ZPrompt::FileRequest& r) override
    {
        qCWarning(lcUI).noquote() << "file dialog (no user interface):" << r.caption;
        // An empty list reads as a cancelled dialog: the callers take value(0), which is then an
        // empty string.
        return {};
    }
};

// Owns the current handler. setHandler destroys the one before it, so a reference from handler()
// must not be kept across that call.
std::unique_ptr<ZPrompt::Handler>& slot()
{
    static std::unique_ptr<ZPrompt::Handler> h;
    return h;
}

ZPrompt::Button ask(ZPrompt::Kind kind, QWidget* parent, const QString& title, const QString& text,
    ZPrompt::Buttons buttons, ZPrompt::Button defaultButton)
{
    ZPrompt::Message message;
    message.kind = kind;
    message.parent = parent;
    message.title = title;
    message.text = text;
    message.buttons = buttons;
    message.defaultButton = defaultButton;
    return ZPrompt::handler().message(message);
}

QStringList askFiles(ZPrompt::FileRequest::Mode mode, QWidget* parent, const QString& caption, const QString& dir,
    const QString& filter, bool confirmOverwrite = true)
{
    // Filled by position, so a change in the order of FileRequest's fields must be repeated here.
    return ZPrompt::handler().files({mode, parent, caption, dir, filter, confirmOverwrite});
}

} // namespace

void ZPrompt::setHandler(std::unique_ptr<Handler> handler)
{
    slot() = std::move(handler);
}

ZPrompt::Handler& ZPrompt::handler()
{
    // Covers both the first use and a null handler given to setHandler, so callers always get a
    // valid reference.
    if (!slot())
        slot() = std::make_unique<HeadlessPrompt>();
    return *slot();
}

ZPrompt::Button ZPrompt::information(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    return ask(Kind::Information, parent, title, text, buttons, NoButton);
}

bool ZPrompt::informationWithCheckBox(
    QWidget* parent, const QString& title, const QString& text, const QString& checkBoxText)
{
    bool checked = false;
    Message m;
    m.kind = Kind::Information;
    m.parent = parent;
    m.title = title;
    m.text = text;
    m.buttons = Ok;
    m.defaultButton = Ok;
    m.checkBoxText = checkBoxText;
    // Points at a local variable, so the handler must write to it before message() returns. A
    // handler that ignores it, as HeadlessPrompt does, leaves the answer false.
    m.checkBoxChecked = &checked;
    handler().message(m);
    return checked;
}

ZPrompt::Button ZPrompt::warning(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return ask(Kind::Warning, parent, title, text, buttons, defaultButton);
}

ZPrompt::Button ZPrompt::critical(QWidget* parent, const QString& title, const QString& text, Buttons buttons)
{
    return ask(Kind::Critical, parent, title, text, buttons, NoButton);
}

ZPrompt::Button ZPrompt::question(
    QWidget* parent, const QString& title, const QString& text, Buttons buttons, Button defaultButton)
{
    return ask(Kind::Question, parent, title, text, buttons, defaultButton);
}

QString ZPrompt::openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return askFiles(FileRequest::Mode::Open, parent, caption, dir, filter).value(0);
}

QString ZPrompt::saveFileName(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter, bool confirmOverwrite)
{
    const QString chosen = askFiles(FileRequest::Mode::Save, parent, caption, dir, filter, confirmOverwrite).value(0);
    // The suffix is settled after the handler has answered, so the returned path can differ from
    // the one chosen. An empty choice stays empty.
    return saveName(chosen, filterSuffixes(filter));
}

QStringList ZPrompt::filterSuffixes(const QString& filter)
{
    // Takes the last pair of parentheses, at the very end of the entry, so earlier ones in the
    // description do no harm. An entry without any is read as a bare pattern list.
    static const QRegularExpression inParentheses(QStringLiteral("\\(([^()]*)\\)\\s*\\z"));
    static const QRegularExpression plain(QStringLiteral("\\A\\*\\.([A-Za-z0-9_-]+)\\z"));
    QStringList suffixes;
    for (const QString& one : filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = inParentheses.match(one);
        const QString list = match.hasMatch() ? match.captured(1) : one;
        for (const QString& pattern : list.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch suffix = plain.match(pattern);
            if (suffix.hasMatch() && !suffixes.contains(suffix.captured(1)))
                suffixes.append(suffix.captured(1));
        }
    }
    return suffixes;
}

namespace {

// A file already in the folder whose name is `path`'s but for the case of
// its suffix is the file meant: on a file system that tells cases apart,
// "plan v1.2.ENV" would otherwise be written beside "plan v1.2.env", listed
// under the same name, without the question before replacing it.
QString existingSpelling(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    if (info.exists())
        return path;
    const QDir folder = info.dir();
    if (!folder.exists())
        return path;
    const QString name = info.fileName();
    // The base keeps its dot: "plan.ENV" with suffix "env" gives "plan.".
    const QString base = name.left(name.size() - suffix.size());
    // Only the names of that length and that base are listed: the filter's
    // wildcards stand for themselves as any one character, and the loop
    // below compares the base exactly. Name filters ignore case by default.
    QString filter = name;
    // For example, "a[1].env" is listed as "a?1?.env"; left alone, the brackets would be read as a
    // character set and miss the file.
    for (QChar& c : filter) {
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char(']'))
            c = QLatin1Char('?');
    }
    const QStringList entries = folder.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        // The listing ignores case throughout, so "Plan.env" turns up for "plan.ENV" but is turned
        // down here, because its base differs. Only the suffix may differ in case.
        if (entry.size() == name.size() && entry.startsWith(base) && entry.endsWith(suffix, Qt::CaseInsensitive))
            return folder.filePath(entry);
    }
    return path;
}

} // namespace

QString ZPrompt::saveName(const QString& chosen, const QStringList& suffixes)
{
    // A cancelled dialog must stay empty and not turn into a bare suffix; without suffixes there
    // is nothing to add.
    if (chosen.isEmpty() || suffixes.isEmpty() || QFileInfo(chosen).isDir())
        return chosen;
    const QString name = QFileInfo(chosen).fileName();
    for (const QString& suffix : suffixes) {
        // Any suffix of the filter is accepted, in any case. With env first, "plan v1.2" becomes
        // "plan v1.2.env", as "2" is no known suffix. The length test asks for something before
        // the dot, so ".env" alone becomes ".env.env".
        if (name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive) && name.size() > suffix.size() + 1)
            return existingSpelling(chosen, suffix);
    }
    return existingSpelling(chosen + QLatin1Char('.') + suffixes.first(), suffixes.first());
}

// Used by handlers that do not override it. Having no value means cancelled, which keeps it apart
// from the colour 0.
std::optional<quint32> ZPrompt::Handler::color(const ColorRequest& request)
{
    qCWarning(lcUI).noquote() << "colour dialog (no user interface):" << request.title;
    return std::nullopt;
}

std::optional<quint32> ZPrompt::colorArgb(QWidget* parent, const QString& title, quint32 initialArgb, bool showAlpha)
{
    return handler().color({parent, title, initialArgb, showAlpha});
}

std::optional<QString> ZPrompt::Handler::text(const TextRequest& request)
{
    qCWarning(lcUI).noquote() << "text input (no user interface):" << request.title;
    // No value means cancelled; an empty string would be a real answer.
    return std::nullopt;
}

std::optional<QString> ZPrompt::textInput(
    QWidget* parent, const QString& title, const QString& label, const QString& defaultText)
{
    return handler().text({parent, title, label, defaultText});
}

int ZPrompt::Handler::choice(const ChoiceRequest& request)
{
    qCWarning(lcUI).noquote() << "choice box (no user interface):" << request.title;
    // -1 stands for no choice, as 0 would be a valid index.
    return -1;
}

int ZPrompt::choice(const ChoiceRequest& request)
{
    return handler().choice(request);
}

QString ZPrompt::existingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return askFiles(FileRequest::Mode::Folder, parent, caption, dir, QString()).value(0);
}

ZPrompt::Button ZScriptedPrompt::message(const ZPrompt::Message& m)
{
    asked.append(m);
    // An answer is used up only by a message that has a check box; with none left the box counts
    // as unchecked. The pointer belongs to the caller, so the copy kept in asked must not be
    // followed later.
    if (m.checkBoxChecked)
        *m.checkBoxChecked = !checkBoxAnswers.isEmpty() && checkBoxAnswers.takeFirst();
    // Taken in order and not compared with the buttons offered. When the list runs out, a message
    // without a default gets Ok, where HeadlessPrompt would first try Cancel and No.
    if (!answers.isEmpty())
        return answers.takeFirst();
    return m.defaultButton != ZPrompt::NoButton ? m.defaultButton : ZPrompt::Ok;
}

QStringList ZScriptedPrompt::files(const ZPrompt::FileRequest& r)
{
    fileRequests.append(r);
    return fileAnswers.isEmpty() ? QStringList() : fileAnswers.takeFirst();
}

std::optional<quint32> ZScriptedPrompt::color(const ZPrompt::ColorRequest& r)
{
    colorRequests.append(r);
    // The prepared answers are optionals themselves, so a script can queue a cancelled dialog; an
    // empty queue means the same.
    return colorAnswers.isEmpty() ? std::nullopt : colorAnswers.takeFirst();
}

std::optional<QString> ZScriptedPrompt::text(const ZPrompt::TextRequest& r)
{
    textRequests.append(r);
    return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
}

int ZScriptedPrompt::choice(const ZPrompt::ChoiceRequest& r)
{
    choiceRequests.append(r);
    // Falls back to the request's own default, unlike the base class, which answers -1.
    return choiceAnswers.isEmpty() ? r.defaultIndex : choiceAnswers.takeFirst();
}
