// Archives and canvases against another writer's files: with
// ZELMOR_EXCHANGE_CHECK naming a folder that holds root/ (a data root) and
// import/ (archives and canvases), every board of root/ is exported to
// out/<board>.enz and out/<board>.canvas with the default options, and every
// import/*.enz and import/*.canvas is imported into its own fresh data root
// imported/<base name>/, its error text (empty when none) in
// imported/<base name>.error; each imported canvas board is exported again,
// unchanged, to out/<base name>.canvas. Skipped when the variable is unset.
#include "ZTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

int runTool(const QString& dataRoot, const QStringList& arguments)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZELMOR_DATA_DIR"), dataRoot);
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(ZM_EXCHANGE_CHECK_TOOL), arguments);
    if (!tool.waitForFinished(600000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

} // namespace

TEST(ExchangeCheck, ExportsTheOtherWritersBoardsAndImportsTheirArchives)
{
    const QString folder = qEnvironmentVariable("ZELMOR_EXCHANGE_CHECK");
    if (folder.isEmpty())
        GTEST_SKIP() << "ZELMOR_EXCHANGE_CHECK is not set";
    const QDir check(folder);
    ASSERT_TRUE(check.exists(QStringLiteral("root")));
    EXPECT_EQ(runTool(check.filePath(QStringLiteral("root")), {QStringLiteral("export"), check.filePath("out")}), 0);

    const QDir imports(check.filePath(QStringLiteral("import")));
    const QDir imported(check.filePath(QStringLiteral("imported")));
    QDir().mkpath(imported.path());
    const QStringList files
        = imports.entryList({QStringLiteral("*.enz"), QStringLiteral("*.canvas")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const QString base = QFileInfo(name).completeBaseName();
        const QString root = imported.filePath(base);
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        QStringList arguments{QStringLiteral("import"), imports.filePath(name), imported.filePath(base + ".error")};
        if (name.endsWith(QLatin1String(".canvas")))
            arguments.append(check.filePath(QStringLiteral("out/") + base + QStringLiteral(".canvas")));
        EXPECT_EQ(runTool(root, arguments), 0) << name.toStdString();
    }
}
