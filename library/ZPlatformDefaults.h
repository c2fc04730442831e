#pragma once

#include <QString>
#include <QStringList>

// Where this platform keeps the outside programs that the launcher variables
// (MEDIAPLAYERPATH, PDF_PATH, EBOOK_PATH) are seeded with. Static functions
// only; they read the process environment (PATH) at each call; any thread.
class ZPlatformDefaults
{
public:
    // The seeded variable names, in seeding order.
    static QStringList seededNames();

    // Candidate program paths for a seeded variable, best first; an entry may
    // be empty or name nothing that exists (the caller takes the first that
    // exists). Empty for a name that is not seeded.
    static QStringList seedCandidates(const QString& name);

    // The first folder of PATH, in order, that holds an executable file
    // called `program`; the empty string when none does.
    static QString findOnSearchPath(const QString& program);

    // The e-book viewer on PATH: "ebook-viewer" in a folder of PATH, or
    // "ebook-viewer.exe" in a folder whose path mentions Calibre (any case);
    // the first folder that has one wins; empty when none does.
    static QString findEbookViewerOnSearchPath();
};
