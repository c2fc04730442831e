// Bytes of a run journal left in the data root, through the start-up crash
// recovery: any file must be read without a crash, leave at most one new
// undo entry, and be gone afterwards unless it carries this process's pid.
#include "ZAgentJournal.h"
#include "ZAgentJournalFuzzLibrary.h"
#include "ZAgentSessionKey.h"
#include "ZFuzzSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>

// Undo entries the recovery writes name items whose labels carry fonts:
// fontconfig keeps caches for the process's life that the leak checker
// reports at exit; they are not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", (root.path() + QStringLiteral("/data")).toUtf8());
    // The sessions the recovery stores stay in the scratch folder.
    qputenv("XDG_CONFIG_HOME", (root.path() + QStringLiteral("/config")).toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zelmor Fuzz"));
    QCoreApplication::setApplicationName(QStringLiteral("Journal"));
    JournalFuzz::writeLibrary();
    ZItemJsonApi::saveItem({{"filename", "Lamp"}, {"label", "Bright"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = ZAgentJournal::journalPath(QStringLiteral("fuzz"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            zmFuzzFail("cannot write the journal");
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const int count = ZAgentJournal::recoverInterruptedRuns();
    if (count < 0 || count > 1)
        zmFuzzFail("one journal gave more than one entry");
    // A file that claims this process (its pid, no other instance) stays;
    // anything else is gone.
    if (QFile::exists(path)) {
        const QJsonObject journal
            = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size))).object();
        if (journal.value(QStringLiteral("pid")).toInteger() != QCoreApplication::applicationPid())
            zmFuzzFail("a journal of another process was left in place");
        QFile::remove(path);
    }
    QSettings settings;
    settings.remove(QStringLiteral("agent"));
    return 0;
}
