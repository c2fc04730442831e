// Build step: writes the program's compiled-in standard definition and its
// two value lists into the folder named on the command line.
#include "ZStandardTemplate.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: zm_standard_dtg_gen <output folder>\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    // Lists are written only when missing: start from a clean folder.
    for (const char* name : {ZStandardTemplate::RoleListFile, ZStandardTemplate::FlagListFile})
        QFile::remove(dir.filePath(QLatin1String(name)));
    return ZStandardTemplate::write(dir, ZStandardTemplate::Variant::CompiledIn) ? 0 : 1;
}
