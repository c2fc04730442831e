// The DataTag defaults that item writes leave out are known to the process
// from its first window on, and a canvas import learns the definitions added
// since: what an import writes no longer depends on an earlier agent run.
// A binary of its own, because the registry lives as long as the process.
#include "tst_window_fixtures.h"

#include "ZAgentPanel.h"
#include "ZDatagTree.h"
#include "ZItemJsonApi.h"
#include "ZStandardTemplate.h"

#include <QDir>
#include <QFile>

using namespace WindowFixture;

namespace {

QStringList sortedKeys(const QHash<QString, QVariant>& values)
{
    QStringList keys = values.keys();
    keys.sort();
    return keys;
}

using DtgDefaults = WindowTest;

} // namespace

TEST_F(DtgDefaults, TheFirstWindowAndEachCanvasImportKnowTheLibrarysDefinitions)
{
    const QDir dtg = libraryFolder(QStringLiteral("dtg"));
    ASSERT_TRUE(ZStandardTemplate::write(dtg, ZStandardTemplate::Variant::CompiledIn));
    const QHash<QString, QVariant> standard
        = ZDatagTree::dtgDefaultValues(dtg.filePath(QStringLiteral("standard.dtg")));
    ASSERT_FALSE(standard.isEmpty());
    ASSERT_TRUE(ZItemJsonApi::dtgDefaults(QStringLiteral("standard")).isEmpty());

    ZWindow* window = newWindow();
    EXPECT_EQ(sortedKeys(ZItemJsonApi::dtgDefaults(QStringLiteral("standard"))),
        sortedKeys(ZItemJsonApi::workerSafeDefaults(standard)));

    // A definition that arrives after the first window: the import reads it.
    ASSERT_TRUE(QFile::copy(dtg.filePath(QStringLiteral("standard.dtg")), dtg.filePath(QStringLiteral("films.dtg"))));
    ASSERT_TRUE(ZItemJsonApi::dtgDefaults(QStringLiteral("films")).isEmpty());
    const QString canvas = QDir(ZTest::scratchDir(QStringLiteral("canvas"))).filePath(QStringLiteral("Cards.canvas"));
    ASSERT_TRUE(ZTest::writeAll(canvas,
        R"({"nodes":[{"id":"a","type":"text","text":"Hello","x":0,"y":0,"width":300,"height":100}],"edges":[]})"));
    EXPECT_FALSE(window->importCanvasFile(canvas).isEmpty());
    EXPECT_EQ(sortedKeys(ZItemJsonApi::dtgDefaults(QStringLiteral("films"))),
        sortedKeys(ZItemJsonApi::workerSafeDefaults(standard)));
}
