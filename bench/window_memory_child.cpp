// The program as zelmor runs it, for the memory benchmark: the same start-up,
// the same main window with its docks, minimap and item index, opening the
// environment file named on the command line. Once the board has loaded,
// the index pass of the first start has finished and every level-of-detail
// job has settled (and the freed picture memory has been handed back), it
// prints "settled <items>" and waits until its standard input closes, so
// the benchmark can read its resident memory.
#include "ZBoardBenchFixtures.h"
#include "ZEnvironmentView.h"
#include "ZBenchNoDesktopQuery.h"
#include "ZFileAssociations.h"
#include "ZItemRepository.h"
#include "ZStartup.h"
#include "ZWindow.h"
#include "ZWindowLaunches.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

class SettlingWindows : public ZWindowLaunches
{
public:
    void createWindow(const QStringList& args) override
    {
        ZWindowLaunches::createWindow(args);
        auto* window = qobject_cast<ZWindow*>(ZWindow::windows().value(0));
        if (!window || m_board)
            return;
        m_board = window->board();
        m_poll.setInterval(100);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_poll.start();
    }

private:
    void poll()
    {
        if (!m_board || m_board->boardItems().isEmpty())
            return;
        const ZItemRepository* index = m_board->itemIndex();
        if (index && index->connectionHasPass())
            return;
        m_poll.stop();
        m_board->updateVisibleItemLod();
        ZBench::settleDetail(m_board);
        ZBench::settleHandBack();
        std::printf("settled %d\n", int(m_board->boardItems().size()));
        std::fflush(stdout);
        // Held until the benchmark has read the resident memory.
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
        QObject::connect(m_stdin, &QSocketNotifier::activated, [] {
            char buffer[64];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                QCoreApplication::exit(0);
        });
    }

    QPointer<ZEnvironmentView> m_board;
    QTimer m_poll;
    QSocketNotifier* m_stdin = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    ZStartupSeams seams;
    seams.windows = [] { return std::make_unique<SettlingWindows>(); };
    seams.afterApplication = [] { ZFileAssociations::setBackend(std::make_unique<ZBenchNoDesktopQuery>()); };
    return ZStartup::run(argc, argv, seams);
}
