#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// One item of an audit that lacks metadata, as the audit prompt and the
// parser of the model's answer see it.
struct AuditCandidate
{
    QString filename;
    QString title; // as stored, not trimmed
    QString label;
    QString target;
    bool hasLabel = false;
    bool needsTitle = false;
    bool needsDescription = false;
    bool needsKeywords = false;
    bool needsLink = false;
    bool needsDate = false;
};

// The audit code shared by the prompt and the answer parser. Pure functions
// over a snapshot ({"items": [...]}) and the settings store; any thread.
namespace ZAgentAudit {

// "agent/auditBatchLimit" read afresh, clamped to 1..500, default 15.
int auditBatchLimit();
// Candidates in item order; a negative limit means the batch limit. An
// empty filter means every item.
QList<AuditCandidate> collectAuditCandidates(const QJsonObject& audit, const QSet<QString>& filter, int limit);
bool hasUsableName(const AuditCandidate& candidate);
// The file names of the candidates with a usable name: entry k-1 is the item
// shown to the model as number k.
QStringList numberedList(const QList<AuditCandidate>& candidates);
// The search text of a candidate for a metadata look-up, possibly empty.
QString fetchQueryFor(const AuditCandidate& candidate);
// The JSON array an answer holds: the whole answer, a fenced block, or the
// text from the first "[" to the last "]"; empty when none.
QJsonArray parseAuditJsonArray(const QString& answer);
// Line breaks and other control characters as one space, so outside text
// put into a prompt line can never start a line of its own.
QString oneLine(const QString& text);

} // namespace ZAgentAudit
