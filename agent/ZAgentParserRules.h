#pragma once

// The pieces the rule parser's intent families share. Internal to the agent
// library (and its tests); callers use ZAgentParser.
#include "ZAgentParser.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ZAgentParserRules {

inline const QString TitleUuid = QStringLiteral("cd76c8f0-7c32-45cd-b325-9b26e57f08be");
inline const QString DescriptionUuid = QStringLiteral("9a2490d8-09ad-4708-8a88-5e878dc02ef8");
inline const QString KeywordsUuid = QStringLiteral("74804bfd-0a72-448b-9bd5-446179cf4ec3");
inline const QString NotesUuid = QStringLiteral("4432d787-0b0d-4249-9d49-bf4b78f2170c");
inline const QString DateUuid = QStringLiteral("b479359a-e3e8-4d0d-98c3-36badb4181cf");
inline const QString LinkUuid = QStringLiteral("37688c0d-a2b7-493f-9e6c-a531d9240fc6");
inline const QString RoleUuid = QStringLiteral("e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789");
inline const QString FlaggedUuid = QStringLiteral("f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8");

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
