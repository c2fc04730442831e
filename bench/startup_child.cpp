// The program's start-up as zelmor runs it, for the start-up benchmark: the
// same sequence and the same main windows, plus a line on standard output
// once the first window is on screen, after which it quits. Without a file
// the line is "shown" at the window's first expose; with an environment file
// on the command line it is "shown <items>" right after the board's first
// paint once the board is loaded and fitted, <items> being the number of
// item graphics on it. ZM_BENCH_NO_DESKTOP_QUERY=1 leaves out the desktop's
// file-association query.
#include "ZEnvironmentView.h"
#include "ZBenchNoDesktopQuery.h"
#include "ZFileAssociations.h"
#include "ZStartup.h"
#include "ZWindow.h"
#include "ZWindowLaunches.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void reportAndQuit(const QByteArray& line)
{
    std::fputs(line.constData(), stdout);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

class FirstExpose : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose) {
            auto* window = qobject_cast<QWindow*>(watched);
            if (window && window->isExposed()) {
                watched->removeEventFilter(this);
                reportAndQuit("shown\n");
            }
        }
        return false;
    }
};

// Reports after the viewport has painted: the paint runs inside the filter,
// so the line follows the board's pixels being drawn.
class FirstBoardPaint : public QObject
{
public:
    explicit FirstBoardPaint(ZEnvironmentView* board)
        : m_board(board)
    { }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !m_board)
            return false;
        watched->removeEventFilter(this);
        watched->event(event);
        reportAndQuit("shown " + QByteArray::number(m_board->boardItems().size()) + '\n');
        return true;
    }

private:
    QPointer<ZEnvironmentView> m_board;
};

class ReportingWindows : public ZWindowLaunches
{
public:
    void createWindow(const QStringList& args) override
    {
        ZWindowLaunches::createWindow(args);
        auto* window = qobject_cast<ZWindow*>(ZWindow::windows().value(0));
        if (!window)
            return;
        if (args.size() < 2) {
            if (window->windowHandle())
                window->windowHandle()->installEventFilter(&m_expose);
            return;
        }
        // Queued after the open's own first-turn fit to the take-off view,
        // so the paint watched is that of the loaded, fitted board.
        ZEnvironmentView* board = window->board();
        m_paint = std::make_unique<FirstBoardPaint>(board);
        QTimer::singleShot(0, board, [this, board] {
            board->viewport()->installEventFilter(m_paint.get());
            board->viewport()->update();
        });
    }

private:
    FirstExpose m_expose;
    std::unique_ptr<FirstBoardPaint> m_paint;
};

} // namespace

int main(int argc, char** argv)
{
    ZStartupSeams seams;
    seams.windows = [] { return std::make_unique<ReportingWindows>(); };
    if (qEnvironmentVariableIntValue("ZM_BENCH_NO_DESKTOP_QUERY") == 1)
        seams.afterApplication = [] { ZFileAssociations::setBackend(std::make_unique<ZBenchNoDesktopQuery>()); };
    return ZStartup::run(argc, argv, seams);
}
