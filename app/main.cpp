#include "ZLogging.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QApplication::setApplicationName(QStringLiteral("Zelmor"));
    QApplication::setApplicationVersion(QStringLiteral(ZELMOR_VERSION));
    ZLogger::install();
    qCInfo(lcUI) << "Zelmor" << QApplication::applicationVersion() << "started";

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Zelmor"));
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
