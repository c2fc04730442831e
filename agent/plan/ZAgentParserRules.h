#pragma once

// The pieces the rule parser's intent families share. Internal to the agent
// library (and its tests); callers use ZAgentParser.
#include "ZAgentParser.h"
#include "ZStandardFields.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ZAgentParserRules {

inline const QString TitleUuid = QLatin1String(ZStandardFields::Title);
inline const QString DescriptionUuid = QLatin1String(ZStandardFields::Description);
inline const QString KeywordsUuid = QLatin1String(ZStandardFields::Keywords);
inline const QString NotesUuid = QLatin1String(ZStandardFields::Notes);
inline const QString DateUuid = QLatin1String(ZStandardFields::Date);
inline const QString LinkUuid = QLatin1String(ZStandardFields::Link);
inline const QString RoleUuid = QLatin1String(ZStandardFields::Role);
inline const QString FlaggedUuid = QLatin1String(ZStandardFields::Flagged);

// One request as every rule sees it.
struct Request
{
    QString value; // the prompt trimmed: values are copied from here
    QString match; // the same with typos corrected: words are tested here
    QString activeItem;
    QJsonArray selection; // "activeItems" as the context gave it
    QStringList selectionNames; // its elements read as strings
    QString env;
    QJsonObject context;

    static Request from(const QString& prompt, const QJsonObject& context);
    bool hasSelection() const { return !selection.isEmpty(); }
    // "Found: a, b", or "(no environments found)".
    QString foundList() const;
};

// What the decoration rule saw, handed on to the image search rule.
struct ImageWords
{
    bool action = false;
    bool widened = false;
};

QString fixTypos(const QString& text);
// Index of the first whole-word hit of `word` (letter case ignored), or -1.
qint64 findWord(const QString& text, const QString& word);
bool hasWord(const QString& text, const QString& word);
bool hasAnyWord(const QString& text, const QStringList& words);
bool containsAny(const QString& text, const QStringList& phrases);
QJsonObject makeClarification(const QString& gapType, const QString& question, const QString& pendingVerb = QString(),
    const QJsonObject& pendingFields = QJsonObject(), const QString& answerRole = QString());
QStringList imageSourcesIn(const QString& text);
// Where the typed value of a request that sets a named field starts ('set
// the title to Dark Mode Diaries'), or -1 when the request sets no named
// field (or the label) to a text.
qsizetype fieldValueStart(const Request& request);
// The words a settings rule may read: for a request that sets a field, only
// those before its typed value, so a title holding setting words changes no
// setting; otherwise the whole request (typos corrected).
QString wordsBeforeFieldValue(const Request& request);
QJsonArray stringArray(const QStringList& list);
QString countLine(const QString& pattern, const Request& request);

// The intent rules in chain order; each returns true when it claims the
// request.
bool auditBatchSize(const Request& request, AgentParseResult& result);
bool settingsRequest(const Request& request, AgentParseResult& result);
bool imageSourcePreference(const Request& request, AgentParseResult& result);
bool linkCheck(const Request& request, AgentParseResult& result);
bool metadataAndAudit(const Request& request, AgentParseResult& result);
bool titleDecoration(const Request& request, AgentParseResult& result, ImageWords* seen);
bool imageSearch(const Request& request, AgentParseResult& result, const ImageWords& seen);
bool notesEdit(const Request& request, AgentParseResult& result);
bool fieldValue(const Request& request, AgentParseResult& result);
bool favicons(const Request& request, AgentParseResult& result);
bool openWithDefault(const Request& request, AgentParseResult& result);
bool itemSettings(const Request& request, AgentParseResult& result);
bool itemSearch(const Request& request, AgentParseResult& result);
bool creative(const Request& request, AgentParseResult& result);

} // namespace ZAgentParserRules
