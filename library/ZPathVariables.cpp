/*
 * Keeps the path variables in memory, in a JSON file and in the editor's display order, and
 * expands references to them in text. Construction reads the file, then the suppressed names, then
 * fills in defaults, in that order, so that defaults only complete what was read. Readers work on
 * a snapshot taken under the mutex; the methods that change variables alter the list under the
 * lock, release it, then save and emit variablesChanged. The mutex is not recursive and save()
 * takes it itself, so save() must be called without it held.
 */
#include "ZPathVariables.h"

#include "ZAtomicFile.h"
#include "ZLogging.h"
#include "ZPlatformDefaults.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <numeric>

namespace {

// Each pass resolves one level of nesting; the limit ends a cycle such as A = "${B}", B = "${A}",
// which changes the text on every pass and would never settle.
constexpr int MaxSubstitutionPasses = 10;

const QRegularExpression& namePattern()
{
    // "\z" is used because "$" would also match before a final line break and let "DIR" followed
    // by one through.
    static const QRegularExpression re(QStringLiteral("^[A-Z][A-Z0-9_]*\\z"));
    return re;
}

const QRegularExpression& referencePattern()
{
    // Takes the same name shape as namePattern, so "${dir}" in lower case is plain text and not a
    // reference.
    static const QRegularExpression re(QStringLiteral("\\$\\{([A-Z][A-Z0-9_]*)\\}"));
    return re;
}

QSettings suppressedSettings()
{
    // The names are given explicitly, so the place does not move when filePathFor changes the
    // application's names for a moment. QSettings cannot be copied; the object is built directly
    // in the caller.
    return QSettings(QStringLiteral("Zelmor Software"), QStringLiteral("Zelmor"));
}

QString suppressedKey()
{
    return QStringLiteral("pathVars/suppressed");
}

// Takes no lock: pass a snapshot, or m_vars with the mutex held. Where a name occurs twice, the
// first entry is the one in effect.
int firstIndexOf(const ZPathVariables::VariableList& list, const QString& name)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).first == name)
            return i;
    }
    return -1;
}

// A free name beside `path` for a damaged file, so that nothing is lost when
// a new file is written in its place.
QString asideName(const QString& path)
{
    const QString base
        = path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = base;
    // A second damaged file within the same second gets the ending "-2", the next "-3".
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// Whether a network path steps out of the folder it names (a ".." segment),
// which would let it escape the share a variable allows.
bool climbsOut(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // Compares whole segments, so a folder called "a..b" is no climb. The path must already use
    // forward slashes.
    return std::any_of(parts.cbegin(), parts.cend(), [](const QString& p) { return p == QLatin1String(".."); });
}

} // namespace

ZPathVariables* ZPathVariables::instance()
{
    // filePath() is asked once, here, and depends on the application's names, so these must be set
    // before the first call. Without an application object at that time the registry is never
    // deleted.
    static ZPathVariables* registry = [] {
        auto* r = new ZPathVariables(filePath());
        // Goes with the application object, while Qt is still whole.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QObject::destroyed, r, [r] { delete r; });
        return r;
    }();
    return registry;
}

ZPathVariables::ZPathVariables(const QString& path, QObject* parent)
    : QObject(parent)
    , m_path(path)
{
    readAndSetAsideDamaged();
    loadSuppressed();
    seedDefaults();
}

ZPathVariables::VariableList ZPathVariables::snapshot() const
{
    // The returned list shares its data until one side changes, so the copy is cheap and the
    // caller can walk it without holding the lock.
    QMutexLocker lock(&m_mutex);
    return m_vars;
}

void ZPathVariables::replaceList(const VariableList& list)
{
    QMutexLocker lock(&m_mutex);
    m_vars = list;
}

ZPathVariables::VariableList ZPathVariables::variables() const
{
    return snapshot();
}

QString ZPathVariables::value(const QString& name) const
{
    const VariableList vars = snapshot();
    const int i = firstIndexOf(vars, name);
    // An unknown name and a variable with an empty value both give an empty string; isRegistered
    // tells them apart.
    return i < 0 ? QString() : vars.at(i).second;
}

int ZPathVariables::indexOfName(const QString& name) const
{
    // The index is a position in the stored order and is good only until the list changes.
    return firstIndexOf(snapshot(), name);
}

bool ZPathVariables::isRegistered(const QString& name) const
{
    return indexOfName(name) >= 0;
}

QString ZPathVariables::substitute(const QString& text) const
{
    // One snapshot serves all passes, so a change on another thread cannot mix old and new values
    // in one result. With A = "${B}/x" and B = "/data", "${A}/y" becomes "${B}/x/y", then
    // "/data/x/y", and the next pass returns it because no "${" is left.
    const VariableList vars = snapshot();
    QString current = text;
    for (int pass = 0; pass < MaxSubstitutionPasses; ++pass) {
        if (!current.contains(QLatin1String("${")))
            return current;
        // The matches are collected before anything is replaced, as their positions refer to the
        // text at the start of the pass.
        QList<QRegularExpressionMatch> refs;
        for (auto it = referencePattern().globalMatch(current); it.hasNext();)
            refs.append(it.next());
        const QString before = current;
        // Last to first, so the positions of the earlier references stay put.
        for (auto it = refs.crbegin(); it != refs.crend(); ++it) {
            const QString name = it->captured(1);
            const int i = firstIndexOf(vars, name);
            // A reference without a value stays in the text as it is; undefinedIn relies on
            // finding it there.
            if (i >= 0 && !vars.at(i).second.isEmpty())
                current.replace(it->capturedStart(0), it->capturedLength(0), vars.at(i).second);
            else
                qCDebug(lcEnv) << "ZPathVariables::substitute: undefined/empty variable" << name;
        }
        // Nothing was replaced, or a variable stands for itself as in A = "${A}"; more passes
        // would not help.
        if (current == before)
            return current;
    }
    qCWarning(lcEnv) << "ZPathVariables::substitute: max nesting depth reached, possible variable cycle in" << text;
    return current;
}

QStringList ZPathVariables::extractVarNames(const QString& text)
{
    QStringList names;
    for (auto it = referencePattern().globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!names.contains(name))
            names.append(name);
    }
    return names;
}

QStringList ZPathVariables::undefinedIn(const QString& text) const
{
    // Reports what is left after substitution, so the name at the end of a chain: with A = "${B}"
    // and no B, "${A}/x" yields "B", not "A". A variable that is registered but empty counts as
    // undefined too.
    return extractVarNames(substitute(text));
}

bool ZPathVariables::hasUndefined(const QString& text) const
{
    return !undefinedIn(text).isEmpty();
}

bool ZPathVariables::networkPathAllowed(const QString& path) const
{
    const QString p = QDir::fromNativeSeparators(path);
    if (!p.startsWith(QLatin1String("//")))
        return true;
    // Must come before the prefix test, which "//srv/pics/../other" would pass for the share
    // "//srv/pics".
    if (climbsOut(p))
        return false;
    for (const Variable& var : snapshot()) {
        QString share = QDir::fromNativeSeparators(var.second).trimmed();
        // A bare "//" is skipped, as it would be a prefix of every network path. Values are
        // compared as stored, without substitution.
        if (!share.startsWith(QLatin1String("//")) || share.size() <= 2)
            continue;
        // The closing slash ends the match at a folder name: "//srv/pics" admits "//srv/pics/a"
        // but not "//srv/pics2/a".
        if (!share.endsWith(QLatin1Char('/')))
            share += QLatin1Char('/');
        if (p.startsWith(share, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The name is not checked here: one that fails isValidName would be skipped by readFile the next
// time the file is read. An existing variable keeps its place in the list, a new one goes to the
// end.
void ZPathVariables::setVariable(const QString& name, const QString& value)
{
    {
        QMutexLocker lock(&m_mutex);
        const int i = firstIndexOf(m_vars, name);
        if (i >= 0)
            m_vars[i].second = value;
        else
            m_vars.append({name, value});
    }
    qCDebug(lcEnv) << "ZPathVariables: set" << name << "=" << value;
    save();
    // Sent even if the save failed: the list in memory has changed either way, and fileProblem()
    // holds the reason.
    emit variablesChanged();
}

// Removes the first entry of that name; an unknown name still saves and signals. A seeded default
// that is removed is added again by seedDefaults at the next construction.
void ZPathVariables::removeVariable(const QString& name)
{
    {
        QMutexLocker lock(&m_mutex);
        const int i = firstIndexOf(m_vars, name);
        if (i >= 0)
            m_vars.removeAt(i);
    }
    qCDebug(lcEnv) << "ZPathVariables: remove" << name;
    save();
    emit variablesChanged();
}

void ZPathVariables::setVariables(const VariableList& list)
{
    replaceList(list);
    qCDebug(lcEnv) << "ZPathVariables: setVariables count=" << list.size();
    save();
    emit variablesChanged();
}

// An incoming empty value never overwrites an existing entry, but an unknown name is added even
// when empty. Merging A = "" and B = "" into A = "/a" leaves A alone and appends an empty B.
void ZPathVariables::mergeVariables(const VariableList& list)
{
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        for (const Variable& var : list) {
            const int i = firstIndexOf(m_vars, var.first);
            if (i >= 0) {
                if (!var.second.isEmpty()) {
                    m_vars[i].second = var.second;
                    changed = true;
                }
            } else {
                m_vars.append(var);
                changed = true;
            }
        }
    }
    // With nothing taken over, the file is not rewritten and no signal goes out.
    if (!changed)
        return;
    qCInfo(lcEnv) << "ZPathVariables: mergeVariables — registered/updated" << list.size() << "entry(ies)";
    save();
    emit variablesChanged();
}

bool ZPathVariables::save()
{
    const VariableList vars = snapshot();
    QJsonArray array;
    // An array, not an object keyed by name, because the order of the list has to survive.
    for (const Variable& var : vars)
        array.append(QJsonObject{{QStringLiteral("name"), var.first}, {QStringLiteral("path"), var.second}});
    const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Indented);

    // The folder may not exist before the first save.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    // A short write counts as a failure, so the callback compares the number of bytes written with
    // the full size.
    const bool written = writeFileAtomically(
        m_path, [&bytes](QIODevice* device) { return device->write(bytes) == bytes.size(); }, &error);
    if (!written) {
        qCWarning(lcFileIO) << "ZPathVariables::save: cannot write to" << m_path << error;
        QMutexLocker lock(&m_mutex);
        // Both values go into one arg() call, so a "%2" inside the path is not taken for a
        // placeholder. A later successful save does not clear this text.
        m_fileProblem = QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(m_path), error);
        return false;
    }
    qCDebug(lcFileIO) << "ZPathVariables::save: wrote" << vars.size() << "variable(s) to" << m_path;
    return true;
}

// Seeds nothing and emits no variablesChanged; a caller that needs either has to see to it.
bool ZPathVariables::load()
{
    return readAndSetAsideDamaged();
}

// A damaged file would otherwise be replaced at the next save (at creation,
// by the seeded defaults alone), losing every variable the user had. It is
// moved aside and reported instead; a file that holds nothing but blanks has
// nothing to keep.
bool ZPathVariables::readAndSetAsideDamaged()
{
    VariableList read;
    ReadFailure failure = ReadFailure::None;
    if (readFile(m_path, &read, &failure)) {
        replaceList(read);
        return true;
    }
    // Without a file that could be opened there is nothing to move aside, and the list in memory
    // stays as it was.
    if (failure != ReadFailure::Damaged)
        return false;

    // readFile reports an empty file as damaged too, since it is not valid JSON, so the content is
    // read again to tell the two apart.
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().isEmpty())
        return false;
    // Closed before the rename, which Windows refuses for a file that is open.
    file.close();

    const QString aside = asideName(m_path);
    QString problem;
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcFileIO) << "ZPathVariables: damaged variables file kept as" << aside;
        problem = QStringLiteral("The path variables file %1 could not be read; it was kept as %2.")
                      .arg(QDir::toNativeSeparators(m_path), QDir::toNativeSeparators(aside));
    } else {
        qCWarning(lcFileIO) << "ZPathVariables: cannot set the damaged variables file aside" << m_path;
        problem = QStringLiteral("The path variables file %1 could not be read.").arg(QDir::toNativeSeparators(m_path));
    }
    QMutexLocker lock(&m_mutex);
    m_fileProblem = problem;
    return false;
}

QString ZPathVariables::fileProblem() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileProblem;
}

bool ZPathVariables::isSuppressed(const QString& name) const
{
    // The suppressed names are guarded by the same mutex as the list.
    QMutexLocker lock(&m_mutex);
    return m_suppressed.contains(name);
}

// The name need not be registered, and removing a variable does not clear its mark. No signal is
// sent.
void ZPathVariables::setSuppressed(const QString& name, bool on)
{
    {
        QMutexLocker lock(&m_mutex);
        if (on)
            m_suppressed.insert(name);
        else
            m_suppressed.remove(name);
    }
    qCDebug(lcEnv) << "ZPathVariables: suppress" << name << on;
    saveSuppressed();
}

void ZPathVariables::clearSuppressed()
{
    {
        QMutexLocker lock(&m_mutex);
        m_suppressed.clear();
    }
    saveSuppressed();
}

void ZPathVariables::loadSuppressed()
{
    // The settings are read before the lock is taken, so other threads do not wait for that.
    const QStringList names = suppressedSettings().value(suppressedKey()).toStringList();
    QMutexLocker lock(&m_mutex);
    m_suppressed = QSet<QString>(names.cbegin(), names.cend());
}

void ZPathVariables::saveSuppressed()
{
    QStringList names;
    {
        QMutexLocker lock(&m_mutex);
        names = QStringList(m_suppressed.cbegin(), m_suppressed.cend());
    }
    // A set has no fixed order; sorting keeps the stored value the same for the same names.
    names.sort();
    suppressedSettings().setValue(suppressedKey(), names);
}

// Completes the list for each seeded name: a value that is not empty is left alone, otherwise the
// first candidate that exists on disk is taken. A name without such a candidate is still added,
// with an empty value, and is tried again at the next construction.
void ZPathVariables::seedDefaults()
{
    bool changed = false;
    for (const QString& name : ZPlatformDefaults::seededNames()) {
        // Held to the end of each round, so that index `i` stays valid until the entry is written,
        // and released before save() locks again.
        QMutexLocker lock(&m_mutex);
        const int i = firstIndexOf(m_vars, name);
        if (i >= 0 && !m_vars.at(i).second.isEmpty())
            continue;
        QString found;
        for (const QString& candidate : ZPlatformDefaults::seedCandidates(name)) {
            if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
                found = candidate;
                break;
            }
        }
        if (i >= 0) {
            if (!found.isEmpty()) {
                m_vars[i].second = found;
                changed = true;
            }
        } else {
            m_vars.append({name, found});
            changed = true;
        }
        if (found.isEmpty())
            qCDebug(lcFileIO) << "ZPathVariables::seedDefaults:" << name << "->"
                              << "(not found)";
        else
            qCDebug(lcFileIO) << "ZPathVariables::seedDefaults:" << name << "->" << found;
    }
    if (changed)
        save();
}

bool ZPathVariables::isValidName(const QString& name)
{
    return namePattern().match(name).hasMatch();
}

QString ZPathVariables::normalize(const QString& text)
{
    static const QRegularExpression notNameChar(QStringLiteral("[^A-Z0-9_]"));
    // Upper case comes first, or the removal would drop lower-case letters. "1_my dir" becomes
    // "1_MY DIR", then "1_MYDIR", and the skip to the first letter leaves "MYDIR". Text without a
    // usable letter, such as "123", gives an empty string, which isValidName refuses.
    QString name = text.toUpper();
    name.remove(notNameChar);
    qsizetype start = 0;
    while (start < name.size() && !(name.at(start) >= QLatin1Char('A') && name.at(start) <= QLatin1Char('Z')))
        ++start;
    return name.mid(start);
}

QString ZPathVariables::filePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/pathVariables.json");
}

QString ZPathVariables::filePathFor(const QString& organisation, const QString& application)
{
    // The standard location is built from the application's global names, so they are swapped for
    // the look-up and both put back before returning.
    const QString oldOrganisation = QCoreApplication::organizationName();
    const QString oldApplication = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName(organisation);
    QCoreApplication::setApplicationName(application);
    const QString path = filePath();
    QCoreApplication::setOrganizationName(oldOrganisation);
    QCoreApplication::setApplicationName(oldApplication);
    return path;
}

// `out` is written only on success, so a caller's list survives a failed read. Either pointer may
// be null.
bool ZPathVariables::readFile(const QString& path, VariableList* out, ReadFailure* failure)
{
    if (failure)
        *failure = ReadFailure::None;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCDebug(lcFileIO) << "ZPathVariables::readFile: no file at" << path;
        if (failure)
            *failure = ReadFailure::NoFile;
        return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());

    VariableList read;
    auto take = [&read](const QString& name, const QString& value) {
        // An invalid name costs only its own entry; the rest of the file is still read.
        if (isValidName(name))
            read.append({name, value});
        else
            qCWarning(lcFileIO) << "ZPathVariables::readFile: skipping invalid name" << name;
    };
    if (doc.isArray()) {
        for (const QJsonValue& element : doc.array()) {
            // An element that is not an object turns into an empty one, whose empty name is then
            // skipped. An empty array is a successful read of no variables.
            const QJsonObject object = element.toObject();
            take(object.value(QLatin1String("name")).toString(), object.value(QLatin1String("path")).toString());
        }
    } else if (doc.isObject()) {
        qCInfo(lcFileIO) << "ZPathVariables::readFile: converting legacy object format";
        const QJsonObject object = doc.object();
        QStringList names = object.keys();
        // An object carries no order of its own, so sorting gives the same list on every read.
        names.sort();
        for (const QString& name : names)
            take(name, object.value(name).toString());
    } else {
        qCWarning(lcFileIO) << "ZPathVariables::readFile: JSON parse failed for" << path;
        if (failure)
            *failure = ReadFailure::Damaged;
        return false;
    }
    qCInfo(lcFileIO) << "ZPathVariables::readFile: read" << read.size() << "variable(s) from" << path;
    if (out)
        *out = read;
    return true;
}

// Returns positions in `list`, which itself is not touched: for DIR10, DIR2 by ascending name the
// result is 1, 0.
QList<int> ZPathVariables::sortedOrder(const VariableList& list, SortMode mode)
{
    QList<int> order(list.size());
    std::iota(order.begin(), order.end(), 0);
    if (mode == OrderAdded)
        return order;

    // Qt's collator ignores the numeric option under the C locale, which would
    // put DIR10 before DIR2; a neutral locale keeps the natural order there.
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);

    const bool byValue = mode == ValueAscending || mode == ValueDescending;
    const bool descending = mode == NameDescending || mode == ValueDescending;
    auto key = [&](int i) -> const QString& { return byValue ? list.at(i).second : list.at(i).first; };
    // The stable sort keeps entries that compare equal in their stored order. Descending swaps the
    // comparison instead of reversing the result, so this holds there as well.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const QString& ka = key(a);
        const QString& kb = key(b);
        // Exactly one of the two values is empty here; the other goes first whatever the
        // direction, which keeps empty values at the end.
        if (byValue && ka.isEmpty() != kb.isEmpty())
            return kb.isEmpty();
        const int c = collator.compare(ka, kb);
        return descending ? c > 0 : c < 0;
    });
    return order;
}
