#pragma once

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <utility>

// The per-user registry of path variables: an ordered list of (name, value)
// pairs kept in "pathVariables.json", the names the user asked not to be
// reminded of, and the ${NAME} substitution. Changes are made on the GUI
// thread; the reading functions may be called from any thread.
class ZPathVariables : public QObject
{
    Q_OBJECT

public:
    using Variable = std::pair<QString, QString>;
    using VariableList = QList<Variable>;

    // Display orders of the editor dialog; the stored order never changes.
    enum SortMode : int {
        OrderAdded = 0,
        NameAscending = 1,
        NameDescending = 2,
        ValueAscending = 3,
        ValueDescending = 4,
    };

    // Why readFile returned false.
    enum class ReadFailure { None, NoFile, Damaged };

    // The process-wide registry over filePath(), created on first use; never
    // null. GUI thread for the first call.
    static ZPathVariables* instance();

    // A registry over the file at `path`: reads it, loads the suppressed
    // names and seeds the defaults, as instance() does. Tests use it to work
    // on a file of their own.
    explicit ZPathVariables(const QString& path, QObject* parent = nullptr);

    VariableList variables() const;
    QString value(const QString& name) const;
    int indexOfName(const QString& name) const;
    bool isRegistered(const QString& name) const;

    QString substitute(const QString& text) const;
    static QStringList extractVarNames(const QString& text);
    QStringList undefinedIn(const QString& text) const;
    bool hasUndefined(const QString& text) const;
    // Whether `path` may be used: true for a path that is not a network path,
    // else only when it lies below a variable whose value is a network share.
    bool networkPathAllowed(const QString& path) const;

    void setVariable(const QString& name, const QString& value);
    void removeVariable(const QString& name);
    void setVariables(const VariableList& list);
    void mergeVariables(const VariableList& list);

    // Writes the whole list atomically; false (and fileProblem() says why)
    // when it could not be written.
    bool save();
    // Reads the file again; the list is replaced only when it was read. A
    // damaged file is set aside as at creation.
    bool load();

    // The last problem with the variables file: a damaged file that was set
    // aside (naming where it went) or a failed write. Empty when there was none.
    QString fileProblem() const;
    // The path the registry reads and writes.
    QString storePath() const { return m_path; }

    bool isSuppressed(const QString& name) const;
    void setSuppressed(const QString& name, bool on);
    void clearSuppressed();

    static bool isValidName(const QString& name);
    static QString normalize(const QString& text);
    static QString filePath();
    // GUI thread only: it sets the application's names for the look-up.
    static QString filePathFor(const QString& organisation, const QString& application);
    static bool readFile(const QString& path, VariableList* out, ReadFailure* failure = nullptr);
    static QList<int> sortedOrder(const VariableList& list, SortMode mode);

signals:
    void variablesChanged();

private:
    VariableList snapshot() const;
    void replaceList(const VariableList& list);
    bool readAndSetAsideDamaged();
    void loadSuppressed();
    void saveSuppressed();
    void seedDefaults();

    const QString m_path;
    mutable QMutex m_mutex; // guards m_vars and m_fileProblem for readers on other threads
    VariableList m_vars;
    QString m_fileProblem;
    QSet<QString> m_suppressed;
};
