// The board's capture of a web page into the library: a page served on
// 127.0.0.1 is saved by the web engine as itm/data/<name>.mhtml, a MIME
// multipart archive; unsafe names are refused before anything is loaded.
#include "tst_board_window.h"

#include "ZDataRoot.h"
#include "ZTestHttp.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

using namespace BoardFixture;

namespace {

// Answers every request with one small HTML page.
ZTest::HttpServer::Options onePagePerConnection()
{
    ZTest::HttpServer::Options options;
    options.closeAfterReply = true;
    return options;
}

class PageServer : public ZTest::HttpServer
{
public:
    PageServer()
        : ZTest::HttpServer(
            [](const ZTest::HttpRequest&) {
                ZTest::HttpAnswer answer;
                answer.contentType = "text/html";
                answer.body = "<html><head><title>Captured</title></head>"
                              "<body><h1>Board capture</h1><p>kept offline</p></body></html>";
                return answer;
            },
            onePagePerConnection())
    { }
    quint16 serverPort() const { return port(); }
};

class BoardCapture : public BoardWindowTest
{
protected:
    static void SetUpTestSuite()
    {
        // The web engine refuses to start as root with its sandbox on.
        if (::geteuid() == 0)
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    }
};

TEST_F(BoardCapture, SavesTheServedPageAsAWebArchiveInTheItemDataFolder)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    makeBoard();
    const QString archive = libraryDir(QStringLiteral("itm/data")).absoluteFilePath(QStringLiteral("page.mhtml"));
    QFile::remove(archive);

    board->captureWebPage(
        QUrl(QStringLiteral("http://127.0.0.1:%1/index.html").arg(server.serverPort())), QStringLiteral("page"));
    // Waits on the engine's events, bounded; never sleeps.
    QElapsedTimer waited;
    waited.start();
    while (!(QFileInfo(archive).size() > 0 && !QApplication::overrideCursor()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    ASSERT_TRUE(QFileInfo::exists(archive));
    const QByteArray bytes = fileBytes(archive);
    EXPECT_TRUE(bytes.contains("MIME-Version: 1.0")) << bytes.left(200).toStdString();
    EXPECT_TRUE(bytes.contains("multipart/related"));
    EXPECT_TRUE(bytes.contains("Board capture"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(BoardCapture, RefusesANameThatIsNotASafeFileName)
{
    makeBoard();
    board->captureWebPage(QUrl(QStringLiteral("http://127.0.0.1:9/")), QStringLiteral("../escape"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(libraryDir(QStringLiteral("itm")).absoluteFilePath(QStringLiteral("escape.mhtml"))));
}

} // namespace
