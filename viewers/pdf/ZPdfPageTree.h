#pragma once

#include <QByteArrayView>

#include <functional>

// The shape of a PDF's page tree, read from the file's bytes by our own
// small reader: how deep its nodes nest and how many there are, and which
// security handler its trailer names. Qt's PDF engine gives up finding a
// page more than about a thousand levels down and then waits for it for
// good, so a tree is measured before that engine is given the file. Objects
// are found as a repair would find them (every "n g obj" of the file, later
// ones winning, and the objects packed in compressed object streams); what
// it cannot read (an object stream of an encrypted file) leaves the shape
// unknown. Any thread; bounded in time by the file's size and in memory by
// the bounds below.
class ZPdfPageTree
{
public:
    // Far deeper than any writer nests pages (a balanced tree of a million
    // pages at four a node is ten levels), and far below where Qt's engine
    // stops looking.
    static constexpr int kMaxDepth = 256;
    // Qt's engine finds each page by counting from the first, so its cost
    // grows with the square of the page count: 100,000 pages take seconds.
    static constexpr int kMaxPages = 250000;

    enum class Verdict {
        // Read to its end within the bounds.
        Sound,
        // Deeper than kMaxDepth.
        TooDeep,
        // More than kMaxPages pages.
        TooManyPages,
        // Could not be read (no root found, an object that is not there or
        // cannot be unpacked); the other readers decide.
        Unknown,
        // The caller asked to stop.
        Cancelled,
    };

    // How the file says it is encrypted, from its trailer.
    enum class Encryption {
        // No encryption dictionary found.
        None,
        // The standard security handler, which both readers know.
        Standard,
        // Another handler (a certificate or a vendor's) or none named.
        Other,
    };

    struct Shape
    {
        Verdict verdict = Verdict::Unknown;
        Encryption encryption = Encryption::None;
        // Levels of page-tree nodes above the deepest page (1 for a root
        // that holds its pages).
        int depth = 0;
        int pages = 0;
    };

    // `cancelled` is polled now and then; null never stops.
    static Shape measure(QByteArrayView bytes, const std::function<bool()>& cancelled = {});
};
