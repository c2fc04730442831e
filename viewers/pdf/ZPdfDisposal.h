#pragma once

#include <memory>

class QPdfDocument;

namespace Poppler {
class Document;
}

// Freeing a large document takes as long as reading its page tree did: both
// PDF readers let go of what they built for every page (half a second for
// 100,000 pages). Documents no longer shown are handed here and freed on a
// thread of their own, one after another, so that closing a viewer or
// switching files never waits for it; the application object's end waits
// for those still being freed.
namespace ZPdfDisposal {

// Takes either or both. The document must belong to the calling thread,
// have no parent and be shown by no view or model; nothing of it is used
// again. Null arguments are ignored.
void dispose(QPdfDocument* document, std::shared_ptr<Poppler::Document> links = {});

// Waits until everything handed over so far is freed. Any thread.
void waitForAll();

} // namespace ZPdfDisposal
