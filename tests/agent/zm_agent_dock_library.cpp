// The library of the agent dock's end-to-end run, written with the
// program's own writers under ZELMOR_DATA_DIR, and a report of one item as
// the checks compare it.
//   zm_agent_dock_library write          three items on the board "Space"
//   zm_agent_dock_library dump <item>    one line of compact JSON: the
//                                        item's fields, the SHA-256 of its
//                                        picture tiers and of its file
#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZItem.h"
#include "ZItemJsonApi.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFont>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

const QString Title = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
const QString Description = QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8");

bool writeItem(const QString& name, const QString& title, const QString& description, const QColor& colour)
{
    ZItem item;
    item.filename = name;
    item.label = name;
    item.hasLabel = true;
    item.labelFont = QFont(QStringLiteral("DejaVu Sans"), 14);
    item.targetType = QStringLiteral("file");
    item.target = QStringLiteral("/media/") + name + QStringLiteral(".mp4");
    QImage picture(QSize(160, 120), QImage::Format_RGB32);
    picture.fill(colour);
    item.image = picture;
    item.hasImage = true;
    item.imageChanged = true;
    item.datatagValues.insert(Title, QVariantList{title});
    if (!description.isEmpty())
        item.datatagValues.insert(Description, QVariantList{description});
    return item.saveToFile();
}

int write()
{
    const bool items = writeItem(QStringLiteral("Apollo"), QStringLiteral("Apollo 11"),
                           QStringLiteral("The first crewed landing."), Qt::darkBlue)
        && writeItem(QStringLiteral("Sputnik"), QStringLiteral("Sputnik 1"), QString(), Qt::darkRed)
        && writeItem(
            QStringLiteral("Vostok"), QStringLiteral("Vostok 1"), QStringLiteral("Gagarin's flight."), Qt::darkGreen);
    QList<ZItemPlacement> placements;
    const QStringList names{QStringLiteral("Apollo"), QStringLiteral("Sputnik"), QStringLiteral("Vostok")};
    for (int i = 0; i < names.size(); ++i) {
        ZItemPlacement placement;
        placement.filename = names.at(i);
        placement.pos = QPointF(200 * i, 60);
        placement.size = QSize(160, 120);
        placements.append(placement);
    }
    const bool board = ZEnvironmentFile::write(
        libraryFolder(QStringLiteral("env")).filePath(QStringLiteral("Space.env")), ZEnvironmentData(), placements);
    return items && board ? 0 : 1;
}

int dump(const QString& name)
{
    QJsonObject item = ZItemJsonApi::loadItem(name, false);
    if (item.isEmpty())
        return 1;
    ZItem tiers;
    tiers.filename = name;
    QByteArray raw[ZItem::TierCount];
    if (!tiers.loadRawTierBytes(raw))
        return 1;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qsizetype bytes = 0;
    for (const QByteArray& tier : raw) {
        hash.addData(QByteArray::number(tier.size()) + ':');
        hash.addData(tier);
        bytes += tier.size();
    }
    QFile file(libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm")));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QJsonObject report{{QStringLiteral("item"), item},
        {QStringLiteral("tiers"), QString::fromLatin1(hash.result().toHex())}, {QStringLiteral("tierBytes"), bytes},
        {QStringLiteral("file"),
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())}};
    std::printf("%s\n", QJsonDocument(report).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Software"));
    QCoreApplication::setApplicationName(QStringLiteral("Zelmor"));
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("write"))
        return write();
    if (args.value(1) == QLatin1String("dump") && args.size() == 3)
        return dump(args.at(2));
    std::fprintf(stderr, "usage: zm_agent_dock_library write | dump <item>\n");
    return 2;
}
