#pragma once

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One piece of the built-in guide (or of the user's preferences, or of the
// agent settings) that a question can be answered from. `source` is the
// heading path joined by " › ".
struct GuidePassage
{
    QString source;
    QString text;

    bool operator==(const GuidePassage& other) const = default;
};

// What a guide lookup found: the assembled answer (empty when the question's
// terms are not covered well enough), the best passage's heading, up to six
// ranked passages as {"source","text"} objects, and whether the best passage
// is not a guide passage.
struct GuideLookupResult
{
    QString answer;
    QString source;
    QJsonArray passages;
    bool fromPreferences = false;
};

// Answers questions about the application itself from the built-in help,
// without a language model, and prepares a model prompt when one is to phrase
// the answer. Static functions only; safe to call from any thread (the shared
// tables are built once under thread-safe initialisation and then only read).
class ZAgentKnowledge
{
public:
    ZAgentKnowledge() = delete;

    static bool isQuestion(const QString& request);
    static bool asksAboutOwnContent(const QString& request);
    // Ranks the guide passages, the caller's preference passages ({"source",
    // "text"} objects) and one passage per agent setting, whose current value
    // is read afresh from the settings store on every call.
    static GuideLookupResult lookup(const QString& question, const QJsonArray& preferences);
    // First the system text, second the user message.
    static QPair<QString, QString> buildAnswerPrompt(const QString& question, const QJsonArray& passages);
    // Empty when the model did not answer (or answered "NOT_COVERED").
    static QString modelAnswer(const QString& reply);

    // The passages cut from the help pages under ":/help", built once per
    // process; every call returns the same shared list.
    static QList<GuidePassage> guidePassages();

    // Search terms: questions and passages go through the same steps.
    static QStringList tokenize(const QString& text);
    static QString normalizeTerm(const QString& token);
    static QStringList passageTerms(const QString& text);
    static QStringList queryTerms(const QString& question);

    // The ranking over a given passage list, of which the first guideCount
    // are guide passages.
    // The passages made from the agent settings table with current values.
    static QList<GuidePassage> settingsPassages();
    static GuideLookupResult rankPassages(
        const QStringList& terms, const QList<GuidePassage>& passages, qsizetype guideCount);

    // The page cutter, exposed for tests and for reading pages from another
    // folder.
    static QList<GuidePassage> passagesFromPage(const QString& html, const QString& baseName);
    static QList<GuidePassage> passagesFromFolder(const QString& folder);
    static QString htmlToText(const QString& fragment);
    static QString decodeEntities(const QString& text);
};
