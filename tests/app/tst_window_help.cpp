// The About box, the documents it opens and the texts compiled into the
// program: the licence agreement, the terms and the third-party notices.
#include "tst_window_fixtures.h"

#include "ZDesktop.h"
#include "ZLogging.h"
#include "ZServiceHosts.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTest>
#include <QTextEdit>

using namespace WindowFixture;

namespace {

using WindowHelp = WindowTest;

struct SeenDocument
{
    QString title;
    QSize size;
    bool readOnly = false;
    bool fixedPitch = false;
    QString text;
};

// Answers the next document dialog: records it and closes it with Close.
void closeNextDocument(SeenDocument* seen)
{
    ZTest::onNextModal<QDialog>([seen](QDialog* dialog) {
        if (qobject_cast<QMessageBox*>(dialog))
            return;
        seen->title = dialog->windowTitle();
        seen->size = dialog->size();
        if (auto* view = dialog->findChild<QTextEdit*>()) {
            seen->readOnly = view->isReadOnly();
            seen->fixedPitch = QFontInfo(view->font()).fixedPitch();
            seen->text = view->toPlainText();
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
    });
}

QByteArray resource(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_F(WindowHelp, AboutBoxShowsVersionLinksAndOpensEachDocument)
{
    ZWindow* window = newWindow();
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4.1"));
    const struct
    {
        const char* button;
        const char* title;
        const char* path;
    } documents[] = {
        {"License Agreement", "End User License Agreement", ":/licenses/eula-english.txt"},
        {"Terms of Service", "Terms of Service", ":/licenses/terms-conditions-english.txt"},
        {"3rd Party Licenses", "Third-Party Software Notices", ":/licenses/third-party-licenses.txt"},
    };
    for (const auto& document : documents) {
        QString boxTitle, boxText;
        QStringList buttons;
        QList<QMessageBox::ButtonRole> roles;
        bool linksOpenOutside = true;
        bool hasPicture = false;
        SeenDocument seen;
        ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
            boxTitle = box->windowTitle();
            boxText = box->text();
            hasPicture
                = !box->iconPixmap().isNull() && box->iconPixmap().width() <= 128 && box->iconPixmap().height() <= 128;
            const QList<QAbstractButton*> all = box->buttons();
            for (QAbstractButton* button : all) {
                buttons.append(button->text());
                roles.append(box->buttonRole(button));
            }
            const QList<QLabel*> labels = box->findChildren<QLabel*>();
            for (const QLabel* label : labels)
                linksOpenOutside = linksOpenOutside && label->openExternalLinks();
            closeNextDocument(&seen);
            for (QAbstractButton* button : all) {
                if (button->text() == QLatin1String(document.button))
                    button->click();
            }
        });
        window->aboutMessageBox();
        flushDeletes();

        EXPECT_EQ(boxTitle, QStringLiteral("About Zelmor"));
        EXPECT_TRUE(boxText.startsWith(QStringLiteral("Version 2.4.1<br/><br/>"))) << boxText.toStdString();
        EXPECT_TRUE(boxText.contains(QStringLiteral(">Homepage</a>")));
        EXPECT_TRUE(boxText.contains(QStringLiteral(">Privacy Policy</a>")));
        EXPECT_TRUE(hasPicture);
        EXPECT_TRUE(linksOpenOutside);
        // Close first, then the three documents with the help role.
        ASSERT_EQ(roles.size(), 4);
        EXPECT_EQ(roles.mid(1), (QList<QMessageBox::ButtonRole>(3, QMessageBox::HelpRole)));
        EXPECT_EQ(roles.first(), QMessageBox::RejectRole);
        EXPECT_TRUE(buttons.contains(QStringLiteral("License Agreement")));

        EXPECT_EQ(seen.title, QLatin1String(document.title));
        EXPECT_EQ(seen.size, QSize(720, 540));
        EXPECT_TRUE(seen.readOnly);
        EXPECT_TRUE(seen.fixedPitch) << document.title;
        // The whole text; the view turns form feeds and no-break spaces of
        // the licence texts into plain characters, so compare its opening.
        const QString text = QString::fromUtf8(resource(document.path));
        EXPECT_EQ(seen.text.left(400), text.left(400));
        EXPECT_GT(seen.text.size(), text.size() * 9 / 10);
    }
}

TEST_F(WindowHelp, AboutBoxWithAnEmptyVersionAppendsNothingToIt)
{
    ZWindow* window = newWindow();
    QCoreApplication::setApplicationVersion(QString());
    QString text;
    ZTest::onNextModal<QMessageBox>([&](QMessageBox* box) {
        text = box->text();
        box->button(QMessageBox::Close)->click();
    });
    window->aboutMessageBox();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Version <br/><br/>"))) << text.toStdString();
}

TEST_F(WindowHelp, AMissingTextShowsNoDialogAtAll)
{
    ZWindow* window = newWindow();
    bool shown = false;
    ZTest::onNextModal<QDialog>(
        [&](QDialog* dialog) {
            shown = true;
            dialog->reject();
        },
        50);
    window->showDocumentDialog(QStringLiteral("Nothing"), QStringLiteral(":/licenses/no-such-text.txt"));
    pump(60);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(window->findChildren<QDialog*>().isEmpty());
}

TEST(BundledTexts, AreNonEmptyUtf8AndTheNoticesNameEveryLibraryFontAndIconSet)
{
    for (const char* path : {":/licenses/eula-english.txt", ":/licenses/terms-conditions-english.txt",
             ":/licenses/third-party-licenses.txt"}) {
        const QByteArray bytes = resource(path);
        EXPECT_FALSE(bytes.isEmpty()) << path;
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)QString(decoder(bytes));
        EXPECT_FALSE(decoder.hasError()) << path;
    }
    const QString notices = QString::fromUtf8(resource(":/licenses/third-party-licenses.txt"));
    // The libraries the programs link and the fonts and icons in resources/.
    for (const char* name : {"libqt6core6", "libqt6svg6", "libqt6webenginecore6", "libqt6pdf6", "Poppler", "assimp",
             "stb", "QtKeychain", "QuaZip", "SQLite", "Inter", "Open Sans", "Raleway", "Roboto Slab",
             "Material Design Icons", "GNU Lesser General Public License", "SIL OPEN FONT LICENSE", "Apache License"})
        EXPECT_TRUE(notices.contains(QLatin1String(name), Qt::CaseInsensitive)) << name;

    // Every font file compiled in, by the family it declares.
    const QStringList fonts = QDir(QStringLiteral(":/fonts/fonts")).entryList({"*.ttf", "*.otf"});
    EXPECT_FALSE(fonts.isEmpty());
    for (const QString& font : fonts) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/fonts/") + font);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        ASSERT_FALSE(families.isEmpty()) << font.toStdString();
        EXPECT_TRUE(notices.contains(families.first())) << families.first().toStdString();
    }

    EXPECT_FALSE(QImage(QStringLiteral(":/img/zelmor_icon_tile.png")).isNull());
    EXPECT_FALSE(QIcon(QStringLiteral(":/img/zelmor_icon.ico")).availableSizes().isEmpty());
}

namespace {

// Takes the addresses QDesktopServices hands to the desktop for a scheme.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    explicit UrlCatcher(const QString& scheme)
        : m_scheme(scheme)
    {
        QDesktopServices::setUrlHandler(scheme, this, "handle");
    }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(m_scheme); }
    QList<QUrl> opened;

public slots:
    void handle(const QUrl& url) { opened.append(url); }

private:
    QString m_scheme;
};

QAction* actionNamed(ZWindow* window, const QString& text)
{
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// F1 and Show Log File hand their address to the desktop; where nothing
// takes it (no browser: the test platform has none), the window says so and
// gives the address, instead of doing nothing.
TEST_F(WindowHelp, DocumentationAndLogFileSayWhenNothingCouldOpenThem)
{
    ZWindow* window = newWindow();
    struct Case
    {
        const char* entry;
        const char* title;
        QString address;
    };
    const Case cases[] = {
        {"Online Documentation", "Online Documentation", QString::fromLatin1(ZServiceHosts::DocumentationUrl)},
        {"Show Log File…", "Show Log File", ZLogger::logFilePath()},
    };
    for (const Case& c : cases) {
        QAction* action = actionNamed(window, QString::fromUtf8(c.entry));
        ASSERT_NE(action, nullptr) << c.entry;
        prompt->asked.clear();
        action->trigger();
        ASSERT_EQ(prompt->asked.size(), 1) << c.entry << " failed silently";
        EXPECT_EQ(prompt->asked.first().title, QString::fromUtf8(c.title));
        EXPECT_TRUE(prompt->asked.first().text.contains(c.address)) << prompt->asked.first().text.toStdString();
    }
    // With a browser named and a handler for the address the documentation
    // opens and nothing is said.
    qputenv("BROWSER", "zm-test-browser");
    UrlCatcher catcher(QStringLiteral("https"));
    prompt->asked.clear();
    actionNamed(window, QStringLiteral("Online Documentation"))->trigger();
    EXPECT_TRUE(prompt->asked.isEmpty());
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened.first(), QUrl(QString::fromLatin1(ZServiceHosts::DocumentationUrl)));
    qunsetenv("BROWSER");
}

// A desktop that names no program for web addresses: xdg-open would start
// and end with nothing shown, so F1 says so and gives the address instead
// of handing it over.
TEST_F(WindowHelp, DocumentationWithNoBrowserNamedSaysSoWithoutTryingIt)
{
    qunsetenv("BROWSER");
    const QString bin = ZTest::scratchDir(QStringLiteral("bin"));
    ASSERT_TRUE(ZTest::writeAll(bin + QStringLiteral("/xdg-mime"), "#!/bin/sh\nexit 0\n"));
    QFile::setPermissions(bin + QStringLiteral("/xdg-mime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    UrlCatcher catcher(QStringLiteral("https"));
    ZWindow* window = newWindow();
    actionNamed(window, QStringLiteral("Online Documentation"))->trigger();
    qputenv("PATH", path);
    EXPECT_TRUE(catcher.opened.isEmpty());
    ASSERT_EQ(prompt->asked.size(), 1);
    EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Online Documentation"));
    EXPECT_TRUE(prompt->asked.first().text.contains(QStringLiteral("No web browser")));
}

namespace {

// The other tests hand addresses to Qt's own open again.
void forgetOutsideOpens()
{
    for (const char* scheme : {"file", "http", "https", "mailto", "ftp", "sftp"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

} // namespace

// The desktop's opener that ends in failure (text files set to open in a
// terminal program where none is, a browser that cannot start) is heard of:
// the entry that asked says so with the address and the opener's words, and
// an opener that succeeds leaves nothing to say.
TEST_F(WindowHelp, AnOpenerThatFailsIsToldAndOneThatWorksIsNot)
{
    const QString bin = ZTest::scratchDir(QStringLiteral("opener-bin"));
    const QString ran = bin + QStringLiteral("/ran");
    const QByteArray path = qgetenv("PATH");
    // A log file to show, as the program has one.
    ZLogger::installIn(ZTest::scratchDir(QStringLiteral("opener-logs")));
    const auto cleanup = qScopeGuard([path] {
        qputenv("PATH", path);
        qunsetenv("BROWSER");
        forgetOutsideOpens();
        ZLogger::uninstall();
    });
    ASSERT_FALSE(ZLogger::logFilePath().isEmpty());
    qputenv("PATH", bin.toLocal8Bit() + ':' + path);
    qputenv("BROWSER", "zm-test-browser");
    ZDesktop::watchOutsideOpens();
    ZWindow* window = newWindow();
    struct Case
    {
        const char* entry;
        const char* title;
        QString address;
        int status; // of the fake xdg-open
    };
    const Case cases[] = {
        {"Show Log File…", "Show Log File", ZLogger::logFilePath(), 4},
        {"Online Documentation", "Online Documentation", QString::fromLatin1(ZServiceHosts::DocumentationUrl), 3},
        {"Show Log File…", "Show Log File", ZLogger::logFilePath(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " exits " + std::to_string(c.status));
        QFile::remove(ran);
        const QByteArray script = "#!/bin/sh\nprintf '%s' \"$1\" > '" + ran.toLocal8Bit()
            + "'\necho 'xdg-open: no terminal to run the viewer in' >&2\nexit " + QByteArray::number(c.status) + "\n";
        ASSERT_TRUE(ZTest::writeAll(bin + QStringLiteral("/xdg-open"), script));
        QFile::setPermissions(
            bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        prompt->asked.clear();
        actionNamed(window, QString::fromUtf8(c.entry))->trigger();
        if (c.status != 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt->asked.isEmpty(); }, 30000)) << "failed silently";
            EXPECT_EQ(prompt->asked.first().title, QString::fromUtf8(c.title));
            EXPECT_TRUE(prompt->asked.first().text.contains(c.address)) << prompt->asked.first().text.toStdString();
            EXPECT_TRUE(prompt->asked.first().text.contains(QStringLiteral("no terminal")))
                << prompt->asked.first().text.toStdString();
        } else {
            // The opener's end reaches the program some turns after its file.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ran); }, 30000));
            EXPECT_TRUE(QTest::qWaitFor([] { return !QCoreApplication::instance()->findChild<QProcess*>(); }, 30000));
            EXPECT_TRUE(prompt->asked.isEmpty());
        }
        QFile opened(ran);
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(opened.readAll()), c.address);
    }
}

// An address opened for an item, with no caller to speak for it, is told in
// a message of its own when the opener fails, or cannot be found at all.
TEST_F(WindowHelp, AnOpenForAnItemThatFailsIsToldByItself)
{
    const QString bin = ZTest::scratchDir(QStringLiteral("opener-bin-item"));
    const QByteArray path = qgetenv("PATH");
    const auto cleanup = qScopeGuard([path] {
        qputenv("PATH", path);
        forgetOutsideOpens();
    });
    ZDesktop::watchOutsideOpens();
    const QString file = ZTest::scratchDir(QStringLiteral("item-target")) + QStringLiteral("/notes.txt");
    ASSERT_TRUE(ZTest::writeAll(file, "notes"));
    struct Case
    {
        const char* what;
        bool installed;
        const char* said;
    };
    for (const Case& c :
        {Case{"failing opener", true, "failed (status 4)"}, Case{"no opener", false, "not installed"}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(bin + QStringLiteral("/xdg-open"));
        if (c.installed) {
            ASSERT_TRUE(ZTest::writeAll(bin + QStringLiteral("/xdg-open"), "#!/bin/sh\nexit 4\n"));
            QFile::setPermissions(
                bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the folder with the fake: no xdg-open of the machine is found.
        qputenv("PATH", bin.toLocal8Bit());
        prompt->asked.clear();
        EXPECT_TRUE(ZDesktop::openUrl(QUrl::fromLocalFile(file)));
        qputenv("PATH", path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt->asked.isEmpty(); }, 30000)) << "failed silently";
        EXPECT_EQ(prompt->asked.first().title, QStringLiteral("Could Not Open"));
        EXPECT_TRUE(prompt->asked.first().text.contains(file)) << prompt->asked.first().text.toStdString();
        EXPECT_TRUE(prompt->asked.first().text.contains(QLatin1String(c.said)))
            << prompt->asked.first().text.toStdString();
    }
}

#include "tst_window_help.moc"
