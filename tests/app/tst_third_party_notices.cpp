// The notices in the About box name every Debian package whose library the
// built programs load, and carry its copyright text: a library added to the
// build shows up here without anyone editing a list.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every file ldd resolves for the program, the loader included.
QStringList loadedLibraries(const QString& program)
{
    QStringList paths;
    const QStringList lines = run(QStringLiteral("ldd"), {program}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    static const QRegularExpression mapped(QStringLiteral("=>\\s*(/\\S+)"));
    static const QRegularExpression bare(QStringLiteral("^\\s*(/\\S+)"));
    for (const QString& line : lines) {
        QRegularExpressionMatch match = mapped.match(line);
        if (!match.hasMatch())
            match = bare.match(line);
        if (match.hasMatch())
            paths.append(match.captured(1));
    }
    return paths;
}

// The names dpkg may record a library under: as given or with links
// followed, each with and without /usr.
QStringList recordedNames(const QString& path)
{
    QStringList names;
    for (const QString& p : {path, QFileInfo(path).canonicalFilePath()}) {
        const QString other = p.startsWith(QLatin1String("/usr/")) ? p.mid(4) : QStringLiteral("/usr") + p;
        for (const QString& q : {p, other})
            if (!q.isEmpty() && !names.contains(q))
                names.append(q);
    }
    return names;
}

// The package dpkg records for each library, asked in one query.
QMap<QString, QString> owningPackages(const QStringList& libraries)
{
    QStringList names;
    for (const QString& library : libraries)
        for (const QString& name : recordedNames(library))
            if (!names.contains(name))
                names.append(name);
    QMap<QString, QString> ownerOfName;
    const QString answer = run(QStringLiteral("dpkg-query"), QStringList{QStringLiteral("-S")} + names);
    for (const QString& line : answer.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("diversion")))
            continue;
        const int colon = line.indexOf(QLatin1String(": "));
        if (colon > 0)
            ownerOfName.insert(line.mid(colon + 2).trimmed(),
                line.left(colon).section(QLatin1Char(','), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed());
    }
    QMap<QString, QString> owners;
    for (const QString& library : libraries) {
        QString owner;
        for (const QString& name : recordedNames(library))
            if (owner.isEmpty())
                owner = ownerOfName.value(name);
        owners.insert(library, owner);
    }
    return owners;
}

QString notices()
{
    QFile file(QStringLiteral(":/licenses/third-party-licenses.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The packages of the opening list, "  - <package> <version> (source <name>)".
QSet<QString> listedPackages(const QString& text)
{
    QSet<QString> packages;
    static const QRegularExpression row(
        QStringLiteral("^  - (\\S+) \\S+ \\(source \\S+\\)$"), QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(text); it.hasNext();)
        packages.insert(it.next().captured(1));
    return packages;
}

// The shared objects mapped into a running process.
QStringList mappedLibraries(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList paths;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash)).trimmed();
        if (QFileInfo(path).fileName().contains(QLatin1String(".so")) && !paths.contains(path))
            paths.append(path);
    }
    return paths;
}

// Whether the update check's line that ends it is among `output`.
bool checkAnswered(const QByteArray& output)
{
    static const QRegularExpression answer(QStringLiteral("checkAsync: (?!fetching)"));
    return answer.match(QString::fromUtf8(output)).hasMatch();
}

// Whether a window of the process is on the screen, waited for on the X
// server up to `timeoutMs`.
bool showsAWindow(qint64 pid, int timeoutMs)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
            QString::number(pid)});
    if (!search.waitForFinished(timeoutMs)) {
        search.kill();
        search.waitForFinished();
        return false;
    }
    return search.exitCode() == 0 && !search.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

// What a running Zelmor maps counts too: Qt's platform, image-format and GL
// plug-ins, Mesa, GStreamer and all they open by name never show in ldd.
TEST(ThirdPartyNotices, NameEveryPackageARunningZelmorMaps)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "no X display";
    const QSet<QString> listed = listedPackages(notices());
    ASSERT_FALSE(listed.isEmpty());

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZELMOR_DATA_DIR"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("share")));
    // The update check's lines on the terminal too, its answer included.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zm.update.info=true"));
    QProcess zelmor;
    zelmor.setProcessEnvironment(env);
    zelmor.setProcessChannelMode(QProcess::MergedChannels);
    zelmor.start(QString::fromUtf8(ZM_PROGRAM_ZELMOR), QStringList());
    ASSERT_TRUE(zelmor.waitForStarted(60000));

    // The start is over once the update check the first window makes a few
    // seconds after it shows has its answer (or its failure): by then the
    // window is painted and the network and TLS plug-ins are in, the last
    // the program maps by itself.
    const QDeadlineTimer deadline(std::chrono::minutes(4));
    QByteArray output;
    bool answered = false;
    while (!answered && zelmor.state() == QProcess::Running && !deadline.hasExpired()) {
        zelmor.waitForReadyRead(int(deadline.remainingTime()));
        output += zelmor.readAll();
        answered = checkAnswered(output);
    }
    ASSERT_TRUE(answered) << "no answer of the update check:\n" << output.constData();
    ASSERT_TRUE(showsAWindow(zelmor.processId(), 60000)) << "no window of the program is shown";
    const QStringList mapped = mappedLibraries(zelmor.processId());
    ASSERT_EQ(zelmor.state(), QProcess::Running);
    zelmor.kill();
    zelmor.waitForFinished(60000);
    ASSERT_FALSE(mapped.filter(QStringLiteral("libqxcb")).isEmpty());

    // The program's own build tree holds no package's files.
    const QString buildTree = QFileInfo(QString::fromUtf8(ZM_PROGRAM_ZELMOR)).absolutePath() + QStringLiteral("/..");
    const QString buildRoot = QDir(buildTree).canonicalPath();
    QStringList libraries;
    for (const QString& path : mapped)
        if (!path.startsWith(buildRoot + QLatin1Char('/')) && QFileInfo::exists(path))
            libraries.append(path);
    const QMap<QString, QString> packageOf = owningPackages(libraries);
    for (auto it = packageOf.cbegin(); it != packageOf.cend(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << "no package installed " << it.key().toStdString();
        if (!it.value().isEmpty())
            EXPECT_TRUE(listed.contains(it.value()))
                << it.value().toStdString() << " (for " << it.key().toStdString() << ") is not named in the notices";
    }
}

TEST(ThirdPartyNotices, NameEveryPackageWhoseLibraryTheBuiltProgramsLoadWithItsCopyright)
{
    const QString text = notices();
    ASSERT_FALSE(text.isEmpty()) << "the notices are not compiled in";
    const QSet<QString> listed = listedPackages(text);

    QStringList libraries;
    for (const char* program : {ZM_PROGRAM_ZELMOR, ZM_PROGRAM_ZELMOR_MCP}) {
        const QStringList loaded = loadedLibraries(QString::fromUtf8(program));
        // Far more than a handful: an empty list means ldd was not read.
        EXPECT_GT(loaded.size(), 5) << program;
        for (const QString& library : loaded)
            if (!libraries.contains(library))
                libraries.append(library);
    }
    const QMap<QString, QString> packageOf = owningPackages(libraries);

    QSet<QString> packages;
    for (auto it = packageOf.cbegin(); it != packageOf.cend(); ++it) {
        EXPECT_FALSE(it.value().isEmpty()) << "no package installed " << it.key().toStdString();
        if (it.value().isEmpty())
            continue;
        packages.insert(it.value());
        EXPECT_TRUE(listed.contains(it.value()))
            << it.value().toStdString() << " (for " << it.key().toStdString() << ") is not named in the notices";
    }
    // The libraries once left out by hand stay in.
    for (const char* package : {"libsdl2-2.0-0", "libmd4c0", "libqt6multimedia6", "libqt6core6"})
        EXPECT_TRUE(packages.contains(QLatin1String(package))) << package;

    for (const QString& package : packages) {
        QFile copyright(QStringLiteral("/usr/share/doc/%1/copyright").arg(package));
        if (!copyright.open(QIODevice::ReadOnly))
            continue;
        const QString licence = QString::fromUtf8(copyright.readAll());
        EXPECT_TRUE(text.contains(licence)) << "the copyright text of " << package.toStdString() << " is missing";
    }
}
