// The rich-text window over outside bytes: a document file loaded into the
// window (encoding detection, zip refusal, rich or plain text), then Clean
// Formatting over the whole document, and the HTML cleaning on the bytes as
// they are.
#include "TextEdit.h"
#include "ZFuzzSupport.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdint>

namespace {

TextEdit* window = nullptr;
QString path;

} // namespace

// Qt Gui keeps the font engines a document's fonts need in caches it frees
// only when the application ends; the leak checker would take each new font
// an input names for a leak. Allocations made inside Qt Gui are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zmSilenceQtMessages();
    static QTemporaryDir root;
    qputenv("ZELMOR_DATA_DIR", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    window = new TextEdit;
    path = root.path() + QStringLiteral("/input.html");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    file.write(bytes);
    file.close();

    window->textArea->clear();
    if (window->load(path))
        window->cleanFormatting();
    TextEdit::cleanHtml(QString::fromUtf8(bytes));
    return 0;
}
