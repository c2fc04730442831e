#pragma once
// Shared helpers of the item index tests: a clean library per test, a log
// recorder, and the sqlite3 command-line tool for checks from outside.

#include "ZDataRoot.h"
#include "ZEnvironmentFile.h"
#include "ZFileHeader.h"
#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZTestSupport.h"
#include "ZTreeItem.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QUuid>

#include <ostream>

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ZIndexTest {

// Empties the library folders of the binary's data root.
inline void clearLibrary()
{
    for (const char* sub : {"itm", "env", "dtg"}) {
        QDir folder(QDir(ZM::dataRoot()).filePath(QString::fromLatin1(sub)));
        folder.removeRecursively();
    }
    libraryFolder(QStringLiteral("itm/data"));
    libraryFolder(QStringLiteral("itm/templates"));
    libraryFolder(QStringLiteral("env"));
    libraryFolder(QStringLiteral("dtg"));
}

inline QString itemPath(const QString& name)
{
    return libraryFolder(QStringLiteral("itm")).filePath(name + QStringLiteral(".itm"));
}

// Writes an item file to the item folder with our own writer and returns
// the item as saved.
inline ZItem saveItem(const QString& name, const QString& label, const QString& target = QString(),
    const QHash<QString, QVariant>& values = {})
{
    ZItem item;
    item.filename = name;
    item.label = label;
    item.target = target;
    item.targetType = QStringLiteral("file");
    item.datatagFilename = QStringLiteral("books");
    item.datatagValues = values;
    const bool saved = item.saveToDir(libraryFolder(QStringLiteral("itm")));
    Q_ASSERT(saved);
    Q_UNUSED(saved);
    return item;
}

// Writes <env>/<name>.env placing the items in order, with one playlist whose
// item entries name `playlistItems` (and one waypoint entry), and returns
// its path.
inline QString writeEnv(const QString& name, const QStringList& placements, const QStringList& playlistItems = {})
{
    ZEnvironmentData header;
    if (!playlistItems.isEmpty()) {
        ZPlaylistStruct playlist;
        playlist.playlistName = QStringLiteral("Tour");
        int n = 0;
        for (const QString& item : playlistItems) {
            const QString id = QStringLiteral("e%1").arg(++n);
            playlist.itemOrder.append(id);
            playlist.itemData.insert(id, {true, item, QTime(0, 0, 5)});
        }
        playlist.itemOrder.append(QStringLiteral("w"));
        playlist.itemData.insert(
            QStringLiteral("w"), {false, QStringLiteral("route"), QStringLiteral("wp"), QTime(0, 0, 3)});
        header.playlists.insert(QStringLiteral("p1"), playlist);
    }
    QList<ZItemPlacement> records;
    for (const QString& item : placements) {
        ZItemPlacement placement;
        placement.filename = item;
        placement.pos = QPointF(10.0 * records.size(), 5.0);
        records.append(placement);
    }
    const QString path = libraryFolder(QStringLiteral("env")).filePath(name + QStringLiteral(".env"));
    const bool written = ZEnvironmentFile::write(path, header, records);
    Q_ASSERT(written);
    Q_UNUSED(written);
    return path;
}

inline QStringList placementNames(const QString& envPath)
{
    QStringList names;
    if (auto file = ZEnvironmentFile::read(envPath)) {
        for (const ZItemPlacement& placement : file->placements)
            names.append(placement.filename);
    }
    return names;
}

// One field of a test definition: its UUID, name and value type.
struct Field
{
    Field(QString uuid_, QString name_, QString type_ = QStringLiteral("text"),
        QString numlines_ = QStringLiteral("single"), QStringList children_ = {})
        : uuid(std::move(uuid_))
        , name(std::move(name_))
        , type(std::move(type_))
        , numlines(std::move(numlines_))
        , children(std::move(children_))
    { }
    QString uuid;
    QString name;
    QString type;
    QString numlines;
    QStringList children; // names of child rows (not indexed)
};

// Writes <dtg>/<file> (".dtg" or ".dtgh") holding the fields as top-level
// rows; a hierarchy's first field is its field, the others its values;
// then one link record per linked file name.
inline void writeDefinition(const QString& file, const QList<Field>& fields, const QStringList& links = {})
{
    const bool hierarchy = file.endsWith(QLatin1String(".dtgh"));
    QFile out(libraryFolder(QStringLiteral("dtg")).filePath(file));
    const bool opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    Q_ASSERT(opened);
    Q_UNUSED(opened);
    QDataStream stream(&out);
    ZFileHeader::write(stream, hierarchy ? ZFileHeader::MagicHierarchy : ZFileHeader::MagicDataTag, 1);
    const auto writeRow = [&stream](const QString& uuid, const QString& name, const QString& type,
                              const QString& numlines, int children) {
        ZTreeItem row(nullptr);
        row.fieldUuid = uuid;
        row.setData(name, 0, Qt::EditRole);
        QVariantHash properties{{QStringLiteral("type"), type}};
        if (!numlines.isEmpty())
            properties.insert(QStringLiteral("numlines"), numlines);
        row.setData(properties, 1, ZTreeItem::ValueTypeRole);
        stream << qint32(0) << qint32(children) << qint32(0) << row;
    };
    for (const Field& field : fields) {
        writeRow(field.uuid, field.name, field.type, field.numlines, int(field.children.size()));
        for (const QString& child : field.children)
            writeRow(QUuid::createUuid().toString(QUuid::WithoutBraces), child, QStringLiteral("text"),
                QStringLiteral("single"), 0);
    }
    // Link records to other definition files of the folder.
    for (const QString& link : links)
        stream << qint32(link.endsWith(QLatin1String(".dtg")) ? 1 : 2) << link;
}

// Records the messages of one log category while it lives.
class LogRecorder
{
public:
    explicit LogRecorder(const char* category = "zm.db")
        : m_category(category)
    {
        current() = this;
        m_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    // Messages that start with `prefix`.
    QStringList starting(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : lines()) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

private:
    static LogRecorder*& current()
    {
        static LogRecorder* recorder = nullptr;
        return recorder;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        LogRecorder* self = current();
        if (self && context.category && qstrcmp(context.category, self->m_category) == 0) {
            QMutexLocker lock(&self->m_mutex);
            self->m_lines.append(message);
        }
    }

    const char* m_category;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

// Runs Debian's sqlite3 on a database file with the script on its standard
// input; returns its standard output, or a text starting "ERROR" when it
// could not run.
inline QString sqliteCli(const QString& databasePath, const QString& script)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (program.isEmpty())
        return QStringLiteral("ERROR: sqlite3 not found");
    QProcess process;
    process.start(program, {QStringLiteral("-batch"), databasePath});
    if (!process.waitForStarted())
        return QStringLiteral("ERROR: sqlite3 did not start");
    process.write(script.toUtf8());
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("ERROR: ") + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A connection name of its own for each test, so none sees another's.
inline QString uniqueConnection()
{
    static int n = 0;
    return QStringLiteral("index_test_%1").arg(++n);
}

// A reader holding its snapshot of the index until released: the
// checkpoints cannot copy the log back past it meanwhile.
class HeldSnapshot
{
public:
    explicit HeldSnapshot(const QString& dbPath)
        : m_reader(uniqueConnection())
    {
        if (!m_reader.openForReading(dbPath))
            return;
        m_held = QSqlQuery(m_reader.database());
        m_held.setForwardOnly(true);
        m_holds = m_held.exec(QStringLiteral("SELECT name FROM sqlite_master")) && m_held.next();
    }
    HeldSnapshot(const HeldSnapshot&) = delete;
    HeldSnapshot& operator=(const HeldSnapshot&) = delete;

    bool holds() const { return m_holds && m_held.isActive(); }
    void release() { m_held.finish(); }

private:
    ZItemRepository m_reader;
    QSqlQuery m_held;
    bool m_holds = false;
};

} // namespace ZIndexTest
