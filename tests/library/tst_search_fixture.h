#pragma once
// A small real library for the search tests: definitions written as .dtg and
// .dtgh files, items and templates saved by the item writer, one
// environment, indexed by the repository's own rebuild. Beside it the same
// items in plain containers, for a brute-force search to compare with.

#include "ZItem.h"
#include "ZItemRepository.h"
#include "ZSearchExecutorBase.h"
#include "tst_index_fixtures.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include <gtest/gtest.h>

namespace ZSearchTest {

inline const QString TitleUuid = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
inline const QString NotesUuid = QStringLiteral("a1000000-0000-4000-8000-000000000001");
inline const QString KeywordsUuid = QStringLiteral("a1000000-0000-4000-8000-000000000002");
inline const QString RatingUuid = QStringLiteral("a1000000-0000-4000-8000-000000000003");
inline const QString DescriptionUuid = QStringLiteral("a1000000-0000-4000-8000-000000000004");
inline const QString GenreUuid = QStringLiteral("a1000000-0000-4000-8000-000000000005");
inline const QString FictionId = QStringLiteral("b2000000-0000-4000-8000-000000000001");
inline const QString PoetryId = QStringLiteral("b2000000-0000-4000-8000-000000000002");
inline const QString DirectorUuid = QStringLiteral("a1000000-0000-4000-8000-000000000006");

// One item as the brute-force search sees it: the plain texts the index
// holds per field UUID.
struct PlainItem
{
    QString filename;
    QString label;
    QString definition;
    QString targetType;
    QString templateRef;
    QHash<QString, QString> values;
    bool placedInShelf = false;
};

struct Library
{
    QList<PlainItem> items;
    QString dbPath;
    QString shelfPath;
};

// The "standard" definition (Title, Description, Keywords, Rating, Notes
// and the Genre hierarchy) and a "films" definition with its own field.
inline void writeDefinitions()
{
    using ZIndexTest::Field;
    ZIndexTest::writeDefinition(QStringLiteral("standard.dtg"),
        {Field(TitleUuid, QStringLiteral("Title")), Field(DescriptionUuid, QStringLiteral("Description")),
            Field(KeywordsUuid, QStringLiteral("Keywords"), QStringLiteral("text"), QStringLiteral("delim")),
            Field(RatingUuid, QStringLiteral("Rating"), QStringLiteral("number"), QString()),
            Field(NotesUuid, QStringLiteral("Notes"), QStringLiteral("text"), QStringLiteral("multiple"))},
        {QStringLiteral("genre.dtgh")});
    ZIndexTest::writeDefinition(QStringLiteral("genre.dtgh"),
        {Field(GenreUuid, QStringLiteral("Genre")), Field(FictionId, QStringLiteral("Fiction")),
            Field(PoetryId, QStringLiteral("Poetry"))});
    ZIndexTest::writeDefinition(QStringLiteral("films.dtg"),
        {Field(TitleUuid, QStringLiteral("Title")), Field(DirectorUuid, QStringLiteral("Director"))});
}

inline void saveTemplate(const QString& name, const QString& parent)
{
    ZItem item;
    item.filename = name;
    item.label = name;
    item.targetType = QStringLiteral("file");
    item.datatagFilename = QStringLiteral("standard");
    item.templateRef = parent;
    const bool saved = item.saveToDir(ZItem::templateDir());
    Q_ASSERT(saved);
    Q_UNUSED(saved);
}

// A file item of `definition` titled `title`, with one value in each of the
// other `fields` and `picture` when not null; labelled with its title unless
// `label` is given.
inline ZItem titledItem(const QString& filename, const QString& title, const QString& definition,
    const QList<std::pair<QString, QString>>& fields = {}, const QImage& picture = QImage(),
    const QString& label = QString())
{
    ZItem item;
    item.filename = filename;
    item.label = label.isEmpty() ? title : label;
    item.targetType = QStringLiteral("file");
    item.datatagFilename = definition;
    item.datatagValues.insert(TitleUuid, QVariantList{title});
    for (const auto& [field, value] : fields)
        item.datatagValues.insert(field, QVariantList{value});
    if (!picture.isNull()) {
        item.image = picture;
        item.hasImage = true;
    }
    return item;
}

// Writes the library, indexes it with a rebuild and returns its plain twin.
// `repo` is opened on a fresh database file.
inline Library buildLibrary(std::unique_ptr<ZItemRepository>& repo)
{
    ZIndexTest::clearLibrary();
    ZItem::clearItemStore();
    ZItem::clearTemplateStore();
    writeDefinitions();
    saveTemplate(QStringLiteral("A"), QString());
    saveTemplate(QStringLiteral("B"), QStringLiteral("A"));
    saveTemplate(QStringLiteral("C"), QStringLiteral("B"));
    saveTemplate(QStringLiteral("D"), QString());

    Library library;
    struct Row
    {
        const char* name;
        const char* title;
        const char* description;
        const char* keywords;
        const char* notesHtml; // stored as rich text; the index holds its plain text
        const char* notesPlain;
        const char* genre; // row ID of the chosen entry, or empty
        const char* targetType;
        const char* templateRef;
        bool shelf;
    };
    // Texts chosen so that wildcards, quotes, case and non-ASCII letters
    // each meet a search that must or must not find them.
    const Row rows[] = {
        {"dune", "Dune", "Desert planet", "sand;spice;worms", "<p>Hello <b>World</b></p>", "Hello World",
            "b2000000-0000-4000-8000-000000000001", "file", "", true},
        {"dune2", "Dune Messiah", "Sequel", "spice", "", "", "", "file", "A", true},
        {"pct", "100% Pure", "Percent sign", "", "", "", "", "file", "", false},
        {"pct2", "1000 Pure", "Digits only", "", "", "", "", "file", "", false},
        {"under", "snake_case", "Underscore", "code", "", "", "", "website/webvideo", "", true},
        {"under2", "snakeXcase", "No underscore", "code", "", "", "", "website/webvideo", "", false},
        {"slash", "back\\slash", "Backslash", "", "", "", "", "file", "B", false},
        {"slash2", "backslash", "No backslash", "", "", "", "", "file", "C", false},
        {"quote", "O'Brien \"Q\"", "Quotes", "", "", "", "", "file", "D", false},
        {"umlaut", "Ärger café", "Non-ASCII", "", "", "", "", "file", "", true},
        {"poem", "Odes", "Verse", "red;blue;green", "<p>Roses are <i>red</i></p><p>Violets</p>",
            "Roses are red\nViolets", "b2000000-0000-4000-8000-000000000002", "document/e-book", "", true},
        {"poem2", "More Odes", "Verse", "red", "", "", "b2000000-0000-4000-8000-000000000002", "document/e-book", "A",
            false},
        {"colour", "Colours", "Paint", "red;green", "", "", "b2000000-0000-4000-8000-000000000001", "file", "", false},
        {"colour2", "Colours Two", "Paint", "blue;green;red", "", "", "", "file", "", false},
        {"yellow", "Yellow", "Paint", "yellow", "", "", "", "file", "", false},
        {"search", "Books", "Saved search", "", "", "", "", "item search", "", true},
        {"dupe1", "Same", "twin", "", "", "", "", "file", "", false},
        {"dupe2", "Same", "TWIN", "", "", "", "", "file", "", false},
        {"dupe3", "same", "Twin", "", "", "", "", "file", "", false},
        {"hello", "Hello", "hello world", "", "<p>Hello World</p>", "Hello World", "", "file", "", false},
        {"empty", "", "", "", "", "", "", "file", "", false},
    };
    QStringList shelf;
    for (const Row& r : rows) {
        ZItem item;
        PlainItem plain;
        item.filename = plain.filename = QString::fromUtf8(r.name);
        item.label = plain.label = QString::fromUtf8(r.title);
        item.targetType = plain.targetType = QString::fromUtf8(r.targetType);
        item.datatagFilename = plain.definition = QStringLiteral("standard");
        item.templateRef = plain.templateRef = QString::fromUtf8(r.templateRef);
        const auto put = [&](const QString& uuid, const char* stored, const char* text) {
            if (!*stored)
                return;
            item.datatagValues.insert(uuid, QVariantList{QString::fromUtf8(stored)});
            plain.values.insert(uuid, QString::fromUtf8(text));
        };
        put(TitleUuid, r.title, r.title);
        put(DescriptionUuid, r.description, r.description);
        put(KeywordsUuid, r.keywords, r.keywords);
        put(NotesUuid, r.notesHtml, r.notesPlain);
        if (*r.genre) {
            item.datatagValues.insert(GenreUuid, QString::fromUtf8(r.genre));
            plain.values.insert(GenreUuid, QString::fromUtf8(r.genre));
        }
        const bool saved = item.saveToDir(libraryFolder(QStringLiteral("itm")));
        Q_ASSERT(saved);
        Q_UNUSED(saved);
        plain.placedInShelf = r.shelf;
        if (r.shelf)
            shelf.append(plain.filename);
        library.items.append(plain);
    }
    // Items of the other definition share the Title field.
    for (int i = 0; i < 8; ++i) {
        ZItem item;
        PlainItem plain;
        item.filename = plain.filename = QStringLiteral("film%1").arg(i);
        item.label = plain.label = QStringLiteral("Dune film %1").arg(i);
        item.targetType = plain.targetType = QStringLiteral("media (audio/video)");
        item.datatagFilename = plain.definition = QStringLiteral("films");
        item.datatagValues.insert(TitleUuid, QVariantList{plain.label});
        plain.values.insert(TitleUuid, plain.label);
        const QString director = i % 2 ? QStringLiteral("Lynch") : QStringLiteral("Villeneuve");
        item.datatagValues.insert(DirectorUuid, QVariantList{director});
        plain.values.insert(DirectorUuid, director);
        item.saveToDir(libraryFolder(QStringLiteral("itm")));
        library.items.append(plain);
    }
    library.shelfPath = ZIndexTest::writeEnv(QStringLiteral("Shelf"), shelf);

    library.dbPath = ZTest::scratchDir(QStringLiteral("db")) + QStringLiteral("/zm_db");
    repo = std::make_unique<ZItemRepository>(ZIndexTest::uniqueConnection());
    const bool opened = repo->open(library.dbPath);
    Q_ASSERT(opened);
    Q_UNUSED(opened);
    repo->fullRebuild();
    return library;
}

// Field values as the builder's tree hands them out.
inline QVariant single(const QString& text)
{
    return QVariantList{text, text, QStringLiteral("single")};
}
inline QVariant multiple(const QString& html, const QString& display = QString())
{
    return QVariantList{html, display, QStringLiteral("multiple")};
}
inline QVariant delimited(const QString& text)
{
    return QVariantList{text, text, QStringLiteral("delim")};
}
inline QVariant hierarchy(const QString& rowId)
{
    return rowId;
}

// One criteria group: combiner, operator, definition, and its fields with
// their values and ticks.
struct Group
{
    QString combiner;
    QString op;
    QString definition;
    QHash<QString, QVariant> values;
    QSet<QString> ticked;
};

inline QHash<QString, QVariant> settingsOf(const QList<Group>& groups)
{
    QVariantList criteria, data, filtered;
    for (const Group& g : groups) {
        criteria.append(QVariant(QVariantList{g.combiner, g.op, g.definition}));
        QHash<QString, QVariant> ticks;
        for (auto it = g.values.cbegin(); it != g.values.cend(); ++it)
            ticks.insert(it.key(), g.ticked.contains(it.key()));
        data.append(QVariant(g.values));
        filtered.append(QVariant(ticks));
    }
    return {{QStringLiteral("searchCriteria"), criteria}, {QStringLiteral("searchData"), data},
        {QStringLiteral("searchDataFiltered"), filtered}};
}

// The file names of the items a search finds, through the executor's
// library-wide answer.
inline QSet<QString> foundNames(ZItemRepository* repo, const QList<Group>& groups)
{
    QString error;
    const QJsonArray hits = ZSearchExecutorBase(repo).findItems(settingsOf(groups), QString(), 1000, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    QSet<QString> found;
    for (const QJsonValue& hit : hits)
        found.insert(hit.toObject().value(QStringLiteral("filename")).toString());
    return found;
}

} // namespace ZSearchTest
