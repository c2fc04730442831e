// Our reading of a PDF before Qt's engine is given it: the page tree's
// depth and page count from the file's bytes, the structure check's
// verdicts, and the loader that does both off the GUI thread.

#include "ZHeldGate.h"
#include "ZPdfLoader.h"
#include "ZPdfPageTree.h"
#include "ZPdfStructure.h"
#include "ZTestHooks.h"
#include "ZTestSupport.h"
#include "tst_pdf_fixtures.h"

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

using Verdict = ZPdfPageTree::Verdict;

// One row of the table for ZPdfPageTree::measure. The depth and page count are compared when the
// verdict is Sound; rows with another verdict leave both at 0.
struct TreeCase
{
    // Becomes part of the test's name once the generator at the end of the table has cleaned it,
    // so two rows must still differ after their punctuation and spaces turn into underscores.
    const char* name;
    // A maker instead of the bytes themselves: files of 100,000 pages are built when their case
    // runs, not when the table is registered.
    std::function<QByteArray()> bytes;
    Verdict verdict;
    int depth;
    int pages;
};

class PdfPageTreeShapes : public ::testing::TestWithParam<TreeCase>
{
};

TEST_P(PdfPageTreeShapes, AreMeasuredWithinTheBounds)
{
    const TreeCase c = GetParam();
    const ZPdfPageTree::Shape shape = ZPdfPageTree::measure(c.bytes());
    EXPECT_EQ(shape.verdict, c.verdict);
    if (c.verdict == Verdict::Sound) {
        EXPECT_EQ(shape.depth, c.depth);
        EXPECT_EQ(shape.pages, c.pages);
    }
}

// A root of three kids: a page, a node of two pages, and a node holding a
// node of one page.
QByteArray nestedTree()
{
    // References count the list from 1, so inserting or removing an entry means renumbering the
    // rest. Node 2 holds page 3, node 4 (pages 5 and 6) and node 7, which leads through node 8 to
    // page 9. That makes 4 pages. The longest chain of nodes is 2, 7, 8, hence the expected depth
    // of 3: the page at the end is not counted, just as the flat file has depth 1.
    return PdfFixture::assemble({"<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 7 0 R] /Count 4 >>", "<< /Type /Page /Parent 2 0 R >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>", "<< /Type /Page /Parent 4 0 R >>",
        "<< /Type /Page /Parent 4 0 R >>", "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 7 0 R /Kids [9 0 R] /Count 1 >>", "<< /Type /Page /Parent 8 0 R >>"});
}

// Three pages, then a hundred thousand objects that each leave a string,
// an array or a dictionary open to the end of the file: each is read no
// further than the next object.
QByteArray unclosedObjects()
{
    // The root has no /Count, so the expected 3 pages have to come from walking its kids.
    QList<QByteArray> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] >>",
        "<< /Type /Page >>", "<< /Type /Page >>", "<< /Type /Page >>"};
    // The third form leaves both a dictionary and a string inside it open. If each object were
    // read to the end of the file, 100,000 of them would pass over about 100,000 x 50,000, or five
    // billion, objects in all, so a lost stop at the next object shows up as a test that hardly
    // ends.
    const QByteArray open[3] = {"(a string that goes on", "[1 2 3", "<< /Type /ObjStm /N 5 /First (x"};
    for (int i = 0; i < 100000; ++i)
        objects.append(open[i % 3]);
    return PdfFixture::assemble(objects);
}

// The bounds are tested from both sides: kMaxDepth levels are Sound and one more is TooDeep, while
// kMaxPages + 1 pages are TooManyPages. The 100,000-page row also requires kMaxPages to be at
// least that large. The packed rows send the page tree objects through assemblePacked and expect
// the verdicts that the plain form gets.
INSTANTIATE_TEST_SUITE_P(Cases, PdfPageTreeShapes,
    ::testing::Values(
        TreeCase{"flat", [] { return PdfFixture::buildPdf(3, QSizeF(300, 400), {}); }, Verdict::Sound, 1, 3},
        TreeCase{"nested", nestedTree, Verdict::Sound, 3, 4},
        TreeCase{"deepest allowed", [] { return PdfFixture::deepPageTree(ZPdfPageTree::kMaxDepth); }, Verdict::Sound,
            ZPdfPageTree::kMaxDepth, 1},
        TreeCase{"one level too deep", [] { return PdfFixture::deepPageTree(ZPdfPageTree::kMaxDepth + 1); },
            Verdict::TooDeep, 0, 0},
        TreeCase{"twenty thousand levels", [] { return PdfFixture::deepPageTree(20000); }, Verdict::TooDeep, 0, 0},
        TreeCase{"packed flat", [] { return PdfFixture::assemblePacked(PdfFixture::deepPageTreeObjects(3)); },
            Verdict::Sound, 3, 1},
        TreeCase{"packed twenty thousand levels",
            [] { return PdfFixture::assemblePacked(PdfFixture::deepPageTreeObjects(20000)); }, Verdict::TooDeep, 0, 0},
        TreeCase{"a hundred thousand pages", [] { return PdfFixture::manyPages(100000); }, Verdict::Sound, 1, 100000},
        TreeCase{"too many pages", [] { return PdfFixture::manyPages(ZPdfPageTree::kMaxPages + 1); },
            Verdict::TooManyPages, 0, 0},
        // Met again, a node is not walked again: poppler refuses the loop.
        TreeCase{"looping", PdfFixture::loopingPageTree, Verdict::Sound, 1, 1},
        TreeCase{"unclosed objects", unclosedObjects, Verdict::Sound, 1, 3},
        TreeCase{"not a PDF", [] { return QByteArray("plain text 1 0 obj"); }, Verdict::Unknown, 0, 0},
        TreeCase{"a root that is not there", [] { return PdfFixture::assemble({"<< /Type /Catalog /Pages 9 0 R >>"}); },
            Verdict::Unknown, 0, 0}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a parameter's name, so "not a PDF"
        // becomes "not_a_PDF".
        std::string name = info.param.name;
        // The cast matters because std::isalnum is undefined for a negative char.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PdfPageTree, StopsWhenAsked)
{
    const QByteArray bytes = PdfFixture::manyPages(20000);
    int polls = 0;
    // The callback answers true to stop. It says false on calls 1 and 2 and true from call 3, so
    // the measure must poll at least three times over 20,000 pages to end as Cancelled.
    const ZPdfPageTree::Shape shape = ZPdfPageTree::measure(bytes, [&] { return ++polls > 2; });
    EXPECT_EQ(shape.verdict, Verdict::Cancelled);
}

// One row of the table for ZPdfStructure, giving the fault expected whether the file is read from
// disk or from memory.
struct FaultCase
{
    // Serves unchanged as both the file's name and the test's name, so it must be unique and hold
    // nothing but letters, digits and underscores.
    const char* name;
    std::function<QByteArray()> bytes;
    ZPdfStructure::Fault fault;
};

class PdfStructureFaults : public ::testing::TestWithParam<FaultCase>
{
};

TEST_P(PdfStructureFaults, NameWhyAFileIsRefused)
{
    const FaultCase c = GetParam();
    const QString path = ZTest::scratchDir() + QStringLiteral("/%1.pdf").arg(QString::fromLatin1(c.name));
    ASSERT_TRUE(PdfFixture::writeBytes(path, c.bytes()));
    const ZPdfStructure structure = ZPdfStructure::read(path);
    EXPECT_EQ(structure.fault, c.fault);
    // A document comes back exactly when there is no fault, and the next check asks the same of
    // the fault's text: empty for None, some words for every other fault in the table.
    EXPECT_EQ(bool(structure.document), c.fault == ZPdfStructure::Fault::None);
    EXPECT_EQ(ZPdfStructure::faultText(c.fault).isEmpty(), c.fault == ZPdfStructure::Fault::None);
    // The maker runs a second time here, so it must give a file with the same fault on every call.
    EXPECT_EQ(ZPdfStructure::readData(c.bytes()).fault, c.fault);
}

// The looping file is Sound to the page tree measure above but DamagedPages here, so the structure
// check has to catch more than the measure does. The packed row's 2,000 levels must also lie
// beyond kMaxDepth.
INSTANTIATE_TEST_SUITE_P(Cases, PdfStructureFaults,
    ::testing::Values(
        FaultCase{"sound", [] { return PdfFixture::buildPdf(2, QSizeF(300, 400), {}); }, ZPdfStructure::Fault::None},
        FaultCase{"deep", [] { return PdfFixture::deepPageTree(20000); }, ZPdfStructure::Fault::DeepPages},
        FaultCase{"deep_packed", [] { return PdfFixture::assemblePacked(PdfFixture::deepPageTreeObjects(2000)); },
            ZPdfStructure::Fault::DeepPages},
        FaultCase{"locked", PdfFixture::passwordLocked, ZPdfStructure::Fault::Locked},
        FaultCase{"looping", PdfFixture::loopingPageTree, ZPdfStructure::Fault::DamagedPages},
        FaultCase{"text", [] { return QByteArray("not a pdf"); }, ZPdfStructure::Fault::Unreadable},
        // Poppler calls these locked and Qt's engine refuses them; neither is
        // given them.
        FaultCase{"certificate_handler",
            [] {
                // This row and the next two place the encryption dictionary in an object, in the
                // trailer and in a cross-reference stream, so the handler has to be recognised in
                // all three places.
                return PdfFixture::encrypted("<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 "
                                             "/Recipients [<3082>] /P -4 >>",
                    PdfFixture::EncryptAt::Object);
            },
            ZPdfStructure::Fault::UnknownEncryption},
        FaultCase{"vendor_handler_in_trailer",
            [] {
                return PdfFixture::encrypted(
                    "<< /Filter /FOPN_foweb /V 1 /R 2 /P -4 >>", PdfFixture::EncryptAt::Trailer);
            },
            ZPdfStructure::Fault::UnknownEncryption},
        FaultCase{"no_handler_in_xref_stream",
            [] { return PdfFixture::encrypted("<< /V 1 /R 2 /P -4 >>", PdfFixture::EncryptAt::CrossReferenceStream); },
            ZPdfStructure::Fault::UnknownEncryption},
        // An /Encrypt that names no object is read past, as both readers do.
        FaultCase{"encrypt_names_nothing",
            [] {
                QByteArray bytes = PdfFixture::buildPdf(1, QSizeF(300, 400), {});
                // Relies on buildPdf writing the root reference as exactly this text, since
                // replace leaves the bytes alone when nothing matches.
                bytes.replace("/Root 1 0 R", "/Root 1 0 R /Encrypt 999 0 R");
                return bytes;
            },
            ZPdfStructure::Fault::None}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PdfStructure, TellsItsProgressAndStopsWhenToldTo)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/progress.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(path, PdfFixture::manyPages(3000)));
    QList<int> told;
    // The callback receives progress in thousandths and its return value decides whether the read
    // goes on.
    const ZPdfStructure read = ZPdfStructure::read(path, [&](int permille) {
        told.append(permille);
        return true;
    });
    EXPECT_TRUE(read.isSafe());
    EXPECT_EQ(read.pageCount, 3000);
    // Must be an ASSERT: last() below may not be called on an empty list.
    ASSERT_FALSE(told.isEmpty());
    // Progress may repeat a value but must not go back. The final report need not be 1000, just
    // above 500.
    EXPECT_TRUE(std::is_sorted(told.cbegin(), told.cend()));
    EXPECT_LE(told.last(), 1000);
    EXPECT_GT(told.last(), 500);

    // Stops at the first report of 300 or more, which the read above shows is reached.
    const ZPdfStructure stopped = ZPdfStructure::read(path, [](int permille) { return permille < 300; });
    EXPECT_EQ(stopped.fault, ZPdfStructure::Fault::Cancelled);
    EXPECT_FALSE(stopped.document);
}

TEST(PdfLoader, HandsOverADocumentLoadedElsewhereWithEveryPageSize)
{
    const QString path = ZTest::scratchDir() + QStringLiteral("/loaded.pdf");
    ASSERT_TRUE(PdfFixture::writePages(path, {QSizeF(300, 400), QSizeF(500, 200), QSizeF(300, 400)}));
    ZPdfLoader loader;
    // The spy is connected before start so that no delivery can be missed.
    QSignalSpy finished(&loader, &ZPdfLoader::finished);
    loader.start(path);
    EXPECT_TRUE(loader.isRunning());
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_FALSE(loader.isRunning());
    const ZPdfLoader::Result result = loader.takeResult();
    ASSERT_NE(result.document, nullptr);
    // The result carries a bare pointer and the document has no parent, so the caller must delete
    // it.
    std::unique_ptr<QPdfDocument> document(result.document);
    // A QObject belongs to one thread, so a document loaded elsewhere has to be moved to this one
    // before it is handed over.
    EXPECT_EQ(document->thread(), QThread::currentThread());
    EXPECT_EQ(document->parent(), nullptr);
    EXPECT_EQ(document->status(), QPdfDocument::Status::Ready);
    // Sizes are listed by page number; the third page keeps its own entry although it equals the
    // first.
    EXPECT_EQ(result.pageSizes, (QList<QSizeF>{QSizeF(300, 400), QSizeF(500, 200), QSizeF(300, 400)}));
    EXPECT_EQ(result.structure.pageCount, 3);
    EXPECT_TRUE(bool(result.structure.document));
    EXPECT_EQ(result.path, path);
}

TEST(PdfLoader, ACancelledOrReplacedReadDeliversNoDocument)
{
    const QString big = ZTest::scratchDir() + QStringLiteral("/big.pdf");
    const QString small = ZTest::scratchDir() + QStringLiteral("/small.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(big, PdfFixture::manyPages(30000)));
    ASSERT_TRUE(PdfFixture::writeBytes(small, PdfFixture::buildPdf(2, QSizeF(300, 400), {})));

    ZPdfLoader loader;
    QSignalSpy finished(&loader, &ZPdfLoader::finished);
    loader.start(big);
    loader.cancel();
    // A cancelled read still emits finished, with a null document and the Cancelled fault, so
    // whoever waits for the signal is not left hanging.
    ASSERT_TRUE(finished.wait(60000));
    ZPdfLoader::Result cancelled = loader.takeResult();
    EXPECT_EQ(cancelled.document, nullptr);
    EXPECT_EQ(cancelled.structure.fault, ZPdfStructure::Fault::Cancelled);

    // The second start replaces the first: one delivery, of the second file.
    finished.clear();
    loader.start(big);
    loader.start(small);
    ASSERT_TRUE(finished.wait(60000));
    // Gives a late delivery from the replaced read the chance to arrive before the count is
    // checked.
    ZTest::pump();
    EXPECT_EQ(finished.count(), 1);
    ZPdfLoader::Result second = loader.takeResult();
    std::unique_ptr<QPdfDocument> document(second.document);
    EXPECT_EQ(second.path, small);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 2);

    // Going away mid-read leaves nothing behind once the read has ended.
    {
        ZPdfLoader gone;
        gone.start(big);
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return ZTestHooks::pdfReadsAlive() == 0; }, 60000));
}

// Holds the read of one file before it begins, until released.
class ReadGate : public ZTest::HeldGate
{
public:
    explicit ReadGate(const QString& held)
    {
        // The hook gets the path of the read about to start and blocks for the held path alone, so
        // other reads pass while that one waits.
        ZTestHooks::setPdfReadStarting([this, held](const QString& path) {
            if (path == held)
                hold();
        });
    }
    ~ReadGate()
    {
        // Release comes first so that a read still blocked can leave; the hook is then cleared
        // because it captures this object, which is about to go.
        release();
        ZTestHooks::setPdfReadStarting({});
    }
};

TEST(PdfLoader, StartingAgainOrGoingAwayNeverWaitsForTheReadGivenUp)
{
    const QString held = ZTest::scratchDir() + QStringLiteral("/held.pdf");
    const QString next = ZTest::scratchDir() + QStringLiteral("/next.pdf");
    ASSERT_TRUE(PdfFixture::writeBytes(held, PdfFixture::buildPdf(1, QSizeF(300, 400), {})));
    ASSERT_TRUE(PdfFixture::writeBytes(next, PdfFixture::buildPdf(2, QSizeF(300, 400), {})));
    ReadGate gate(held);

    ZPdfLoader loader;
    QSignalSpy finished(&loader, &ZPdfLoader::finished);
    loader.start(held);
    // Without this wait the second start could come before the first read had reached the gate,
    // and the checks on holding would prove nothing.
    ASSERT_TRUE(gate.waitUntilHeld());
    loader.start(next);
    EXPECT_TRUE(gate.holding()) << "the second start waited for the first read";
    // The second file is read and delivered while the first is still held.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(gate.holding());
    ZPdfLoader::Result result = loader.takeResult();
    std::unique_ptr<QPdfDocument> document(result.document);
    EXPECT_EQ(result.path, next);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->pageCount(), 2);
    // The one read still alive is the held one; the second has already ended.
    EXPECT_EQ(ZTestHooks::pdfReadsAlive(), 1);

    // Let go, the given-up read ends, is dropped and delivers nothing.
    gate.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return ZTestHooks::pdfReadsAlive() == 0; }, 60000));
    // The read has ended, but a signal it queued might still be waiting, so events are run before
    // the count is checked again.
    ZTest::pump();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(loader.isRunning());

    // A loader destroyed mid-read returns at once; its read is dropped when
    // it ends.
    ReadGate again(held);
    {
        ZPdfLoader gone;
        gone.start(held);
        // The loader must go out of scope while its read is blocked, so the read has to be at the
        // gate first.
        ASSERT_TRUE(again.waitUntilHeld());
    }
    EXPECT_TRUE(again.holding()) << "the loader's destructor waited for its read";
    // The read outlives its loader, and stays counted until it is released and ends.
    EXPECT_EQ(ZTestHooks::pdfReadsAlive(), 1);
    again.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return ZTestHooks::pdfReadsAlive() == 0; }, 60000));
}

} // namespace
