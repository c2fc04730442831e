/*
 * Checks how the fetcher sorts things by name: one table maps a file extension to a media kind,
 * the other picks a content type from a target, its type, its keywords and a role. Neither test
 * starts a server. Rows are independent of each other, and a failing one prints its input.
 */
#include "ZMetaFetcher.h"

#include <gtest/gtest.h>

namespace {

TEST(MetaKinds, MediaKindForExtension)
{
    // A leading dot and the letter case make no difference. An extension that is unknown, empty or
    // a lone dot gives an empty string, not a default kind.
    const std::pair<const char*, const char*> cases[] = {{".MP3", "music"}, {"mp3", "music"}, {"Mp3", "music"},
        {"md", "game"}, {"pdf", "book"}, {".mkv", "video"}, {"xiso", "game"}, {"txt", ""}, {"", ""}, {".", ""}};
    for (const auto& [extension, kind] : cases)
        EXPECT_EQ(ZMetaFetcher::mediaKindForExtension(QLatin1String(extension)), QLatin1String(kind)) << extension;
}

struct TargetCase
{
    const char* target;
    const char* targetType;
    const char* keywords;
    const char* role;
    const char* expected;
};

TEST(MetaKinds, ContentTypeForTarget)
{
    // The rows fix which input wins. Heat.mkv is a movie by its extension and the keyword "tv"
    // makes it tv, yet "music" leaves it a movie, just as "film" leaves track.flac music. Keywords
    // count as whole entries between semicolons: "tv show" gives tv, "a tv show" gives auto. The
    // role decides when the keywords hold nothing but blanks and semicolons.
    const TargetCase cases[] = {
        {"/films/Show.S01E02.mkv", "file", "", "", "tv"},
        {"/films/Heat.mkv", "file", "", "", "movie"},
        {"/films/Heat.mkv", "file", "tv", "", "tv"},
        {"/films/Heat.mkv", "file", "documentary", "", "movie"},
        {"/films/Heat.mkv", "file", "music", "", "movie"},
        {"/films/Heat 1x02.mkv", "file", "", "", "tv"},
        {"/music/Album/track.flac", "file", "film", "", "music"},
        {"https://www.youtube.com/watch?v=a.b", "web", "", "", "auto"},
        {"https://www.youtube.com/watch?v=a.b", "web", "tv show", "", "tv"},
        {"https://www.example.com", "web", "", "", "auto"},
        {"https://shop.example.com/book.epub?x=1", "web", "", "", "book"},
        {"/music/track#1.mp3", "file", "", "", "auto"},
        {"/x/Thing", "file", "Drama; Novel", "", "book"},
        {"/x/Thing", "file", "a tv show", "", "auto"},
        {"/x/Thing", "file", " ; ;", "Album", "music"},
        {"/x/Thing", "file", "", "Series", "tv"},
        {"/x/Thing", "Document/E-Book", "", "", "book"},
        {"/x/Thing", "file", "", "", "auto"},
        {"/roms/sonic.md", "file", "", "", "game"},
        // A Markdown page is a document, not a game image.
        {"/notes/readme.md", "document/e-book", "", "", "book"},
        {"/notes/readme.md", "document/e-book", "film", "", "movie"},
    };
    for (const TargetCase& c : cases)
        EXPECT_EQ(ZMetaFetcher::contentTypeForTarget(QLatin1String(c.target), QLatin1String(c.targetType),
                      QLatin1String(c.keywords), QLatin1String(c.role)),
            QLatin1String(c.expected))
            << c.target << " / " << c.keywords;
}

} // namespace
