#include "ZAgentSession.h"

#include "ZAgentJson.h"

#include <QSettings>

namespace {

QJsonArray stringArray(const QStringList& list)
{
    QJsonArray array;
    for (const QString& s : list)
        array.append(s);
    return array;
}

void trim(QList<AgentUndoEntry>& stack, int depth)
{
    while (stack.size() > qMax(depth, 0))
        stack.removeFirst();
}

// QDateTime::toString(Qt::ISODate) of a turn's time, written digit by
// digit for the local times of four-digit years that turns carry (Qt formats
// through printf, which was most of the cost of storing a long session).
QString isoText(const QDateTime& when)
{
    if (!when.isValid() || when.timeSpec() != Qt::LocalTime)
        return when.toString(Qt::ISODate);
    const QDate date = when.date();
    const QTime time = when.time();
    if (date.year() < 0 || date.year() > 9999)
        return when.toString(Qt::ISODate);
    QString text(19, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out[i] = QChar(u'0' + value % 10);
        out += digits;
    };
    const auto mark = [&out](char16_t c) { *out++ = QChar(c); };
    put(date.year(), 4);
    mark(u'-');
    put(date.month(), 2);
    mark(u'-');
    put(date.day(), 2);
    mark(u'T');
    put(time.hour(), 2);
    mark(u':');
    put(time.minute(), 2);
    mark(u':');
    put(time.second(), 2);
    return text;
}

// QDateTime::fromString(text, Qt::ISODate) for the form isoText() writes,
// read by hand; any other text goes to Qt's reader.
QDateTime fromIsoText(const QString& text)
{
    const auto digits = [&text](int at, int count, int* value) {
        int v = 0;
        for (int i = at; i < at + count; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9')
                return false;
            v = v * 10 + (c - u'0');
        }
        *value = v;
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() == 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u'T' && text.at(13) == u':'
        && text.at(16) == u':' && digits(0, 4, &year) && digits(5, 2, &month) && digits(8, 2, &day)
        && digits(11, 2, &hour) && digits(14, 2, &minute) && digits(17, 2, &second) && hour < 24 && minute < 60
        && second < 60) {
        const QDate date(year, month, day);
        if (date.isValid())
            return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
    }
    return QDateTime::fromString(text, Qt::ISODate);
}

bool removeFirstWithId(QList<AgentUndoEntry>& stack, const QString& id)
{
    for (qsizetype i = 0; i < stack.size(); ++i)
        if (stack[i].id == id) {
            stack.removeAt(i);
            return true;
        }
    return false;
}

} // namespace

void ZAgentSession::setActiveItems(const QStringList& fileNames)
{
    m_activeItems = fileNames;
    m_activeItem = fileNames.size() == 1 ? fileNames.first() : QString();
}

void ZAgentSession::setActiveItem(const QString& fileName)
{
    setActiveItems(fileName.isEmpty() ? QStringList() : QStringList{fileName});
}

void ZAgentSession::addTurn(const QString& role, const QString& text)
{
    m_turns.append(AgentTurn{role, text, QDateTime::currentDateTime()});
    // The chat is kept for the model and the transcript: the oldest turns
    // go first, so a session of many outside runs stays small on disk.
    while (m_turns.size() > MaxStoredTurns)
        m_turns.removeFirst();
}

QJsonObject ZAgentSession::toContext() const
{
    QJsonObject context{
        {QStringLiteral("activeEnv"), m_activeEnv},
        {QStringLiteral("activeItem"), m_activeItem},
        {QStringLiteral("imageSources"), stringArray(m_imageSources)},
        {QStringLiteral("availableTemplates"), QJsonArray()},
        {QStringLiteral("availableEnvs"), QJsonArray()},
    };
    if (m_activeItems.size() > 1)
        context.insert(QStringLiteral("activeItems"), stringArray(m_activeItems));
    if (!m_datatagFields.isEmpty())
        context.insert(QStringLiteral("datatagFields"), m_datatagFields);
    return context;
}

QJsonArray ZAgentSession::historyAsMessages() const
{
    QJsonArray messages;
    for (const AgentTurn& turn : m_turns)
        messages.append(QJsonObject{
            {QStringLiteral("role"), turn.role == QLatin1String("agent") ? QStringLiteral("assistant") : turn.role},
            {QStringLiteral("content"), turn.text},
        });
    return messages;
}

QJsonObject ZAgentSession::headJson() const
{
    QJsonArray history;
    for (const AgentTurn& turn : m_turns)
        history.append(QJsonObject{
            {QStringLiteral("role"), turn.role},
            {QStringLiteral("text"), turn.text},
            {QStringLiteral("timestamp"), isoText(turn.timestamp)},
        });
    return QJsonObject{
        {QStringLiteral("activeEnv"), m_activeEnv},
        {QStringLiteral("activeItem"), m_activeItem},
        {QStringLiteral("history"), history},
        {QStringLiteral("imageSources"), stringArray(m_imageSources)},
    };
}

QJsonObject ZAgentSession::toJson() const
{
    QJsonArray undo, redo;
    for (const AgentUndoEntry& e : m_undo)
        undo.append(e.toJson());
    for (const AgentUndoEntry& e : m_redo)
        redo.append(e.toJson());
    QJsonObject json = headJson();
    json.insert(QStringLiteral("undoHistory"), undo);
    json.insert(QStringLiteral("redoHistory"), redo);
    return json;
}

namespace {

// An entry as it was when its text was written. The arrays are held, so a
// later change to the entry's own copy detaches it and the arrays compare
// by their elements; unchanged, they share their data and compare at once.
struct WrittenEntry
{
    AgentUndoEntry entry;
    QString timestamp;
    QByteArray text;
};

// The time is compared as written too: one instant can be written apart.
bool unchanged(const WrittenEntry& written, const AgentUndoEntry& e, const QString& timestamp)
{
    return written.timestamp == timestamp && written.entry == e;
}

// `previous` holds what the last call wrote, by id, and `kept` gets what
// this one writes: only one session's entries are ever held.
void appendEntries(QByteArray& out, const QList<AgentUndoEntry>& entries, QHash<QString, WrittenEntry>& previous,
    QHash<QString, WrittenEntry>& kept)
{
    out.append('[');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const AgentUndoEntry& e = entries.at(i);
        if (i)
            out.append(',');
        const QString timestamp = e.timestamp.toString(Qt::ISODate);
        auto found = previous.find(e.id);
        if (found == previous.end() || !unchanged(*found, e, timestamp)) {
            WrittenEntry written{e, timestamp, compactJson(e.toJson())};
            out.append(written.text);
            kept.insert(e.id, std::move(written));
        } else {
            out.append(found->text);
            kept.insert(e.id, std::move(*found));
            previous.erase(found);
        }
    }
    out.append(']');
}

} // namespace

QByteArray ZAgentSession::toJsonText() const
{
    thread_local QHash<QString, WrittenEntry> written;
    QHash<QString, WrittenEntry> kept;
    QByteArray out = compactJson(headJson());
    out.chop(1); // the closing brace
    out.append(",\"redoHistory\":");
    appendEntries(out, m_redo, written, kept);
    out.append(",\"undoHistory\":");
    appendEntries(out, m_undo, written, kept);
    out.append('}');
    written = std::move(kept);
    return out;
}

ZAgentSession ZAgentSession::fromJson(const QJsonObject& json)
{
    ZAgentSession session;
    session.m_activeEnv = json.value(QLatin1String("activeEnv")).toString();
    session.m_activeItem = json.value(QLatin1String("activeItem")).toString();
    for (const QJsonValue& value : json.value(QLatin1String("history")).toArray()) {
        const QJsonObject turn = value.toObject();
        session.m_turns.append(AgentTurn{
            turn.value(QLatin1String("role")).toString(),
            turn.value(QLatin1String("text")).toString(),
            fromIsoText(turn.value(QLatin1String("timestamp")).toString()),
        });
    }
    // A session stored before the chat had a bound keeps its newest turns.
    while (session.m_turns.size() > MaxStoredTurns)
        session.m_turns.removeFirst();
    for (const QJsonValue& value : json.value(QLatin1String("imageSources")).toArray())
        session.m_imageSources.append(value.toString());
    for (const QJsonValue& value : json.value(QLatin1String("undoHistory")).toArray())
        session.m_undo.append(AgentUndoEntry::fromJson(value.toObject()));
    for (const QJsonValue& value : json.value(QLatin1String("redoHistory")).toArray())
        session.m_redo.append(AgentUndoEntry::fromJson(value.toObject()));
    return session;
}

QString ZAgentSession::settingsKey(const QString& envFileName)
{
    const QString name = envFileName.isEmpty() ? QStringLiteral("_none_") : envFileName;
    return QStringLiteral("agent/session/") + QString::fromLatin1(name.toUtf8().toBase64());
}

const QSet<QString>& ZAgentSession::placeholderTitles()
{
    static const QSet<QString> titles{
        QStringLiteral("untitled"), QStringLiteral("new item"), QStringLiteral("unknown"), QString()};
    return titles;
}

int ZAgentSession::undoDepth()
{
    // A depth the agent's own check would refuse ("abc", 0, 500) must not
    // empty the whole undo history at the next run: it reads as the default.
    const QSettings settings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
    bool ok = false;
    const int depth = settings.value(QStringLiteral("agent/undoDepth"), 20).toInt(&ok);
    return ok && depth >= 1 && depth <= 100 ? depth : 20;
}

namespace {

// True when the run itself changed how deep the undo history is.
bool changesUndoDepth(const AgentUndoEntry& entry)
{
    for (const QJsonValue& value : entry.executedCommands) {
        const QJsonObject command = value.toObject();
        if (command.value(QLatin1String("verb")).toString() == QLatin1String("adjustSetting")
            && command.value(QLatin1String("key")).toString().trimmed() == QLatin1String("agent/undoDepth"))
            return true;
    }
    return false;
}

} // namespace

void ZAgentSession::addUndoEntry(const AgentUndoEntry& entry)
{
    m_redo.clear();
    m_undo.append(entry);
    // A run that lowers the depth keeps the history it would cut until the
    // next run, so undoing that run gives back the setting and every entry.
    if (!changesUndoDepth(entry))
        trim(m_undo, undoDepth());
}

void ZAgentSession::restackUndoEntry(const AgentUndoEntry& entry)
{
    m_undo.append(entry);
    if (!changesUndoDepth(entry))
        trim(m_undo, undoDepth());
}

void ZAgentSession::addRedoEntry(const AgentUndoEntry& entry)
{
    m_redo.append(entry);
}

void ZAgentSession::restoreStacks(const ZAgentSession& stored)
{
    m_undo = stored.m_undo;
    m_redo = stored.m_redo;
}

bool ZAgentSession::removeUndoEntry(const QString& id)
{
    return removeFirstWithId(m_undo, id);
}

bool ZAgentSession::removeRedoEntry(const QString& id)
{
    return removeFirstWithId(m_redo, id);
}

void ZAgentSession::pruneUndoHistory(int depth)
{
    trim(m_undo, depth);
}
