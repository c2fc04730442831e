// Arbitrary result arrays through the agent dock's three renderings: the
// HTML summary, the plain summary and the follow-up chips. The HTML must
// hold no markup but the summary's own: every text of a result is escaped.
#include "ZAgentPanel.h"
#include "ZFuzzSupport.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>

namespace {

ZAgentPanel* panel = nullptr;

// The tags the summary writes itself; anything else that looks like markup
// came from a result unescaped.
bool onlyOwnMarkup(QString html)
{
    static const QRegularExpression own(
        QStringLiteral("<b>|</b>|<br>|<span class='docs'>|<span class='err'>|</span>|<i class='dim'>|</i>"));
    html.remove(own);
    return !html.contains(QLatin1Char('<')) && !html.contains(QLatin1Char('>'));
}

} // namespace

// Qt Gui keeps font engines in caches it frees only at exit; those are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", (root.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    // The application is never destroyed: Qt's own teardown at exit is not
    // what this target looks at.
    zmStartFuzzApplication<QApplication>();
    panel = new ZAgentPanel;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QJsonArray results = doc.array();
    if (doc.isObject())
        results.append(doc.object());

    const QString html = panel->buildResultHtml(results);
    if (!onlyOwnMarkup(html))
        zmFuzzFail("result text reached the HTML summary unescaped");
    const QString text = ZAgentPanel::resultText(results);
    if (text != panel->buildResultText(results))
        zmFuzzFail("the two plain summaries differ");
    panel->appendPostRunChips(results);
    if (panel->followUpChips) {
        // A row holds one to three chips and always ends with Done.
        const QList<QPushButton*> chips = panel->followUpChips->findChildren<QPushButton*>();
        if (chips.isEmpty() || chips.size() > 3 || chips.last()->text() != QLatin1String("Done"))
            zmFuzzFail("the chip row is not one to three chips ending with Done");
    }
    return 0;
}
