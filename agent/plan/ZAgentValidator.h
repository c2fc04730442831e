#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>

// Decides for one agent command whether it may run, and if not, why. Every
// planned command passes here before confirmation or execution, whoever
// planned it. Static functions only; any thread. Validation reads the
// library and may create its empty "itm", "env" and template folders; it
// writes nothing else.
class ZAgentValidator
{
public:
    struct Result
    {
        bool ok = true;
        QString error;
    };

    // Who planned the command. Only the user's own typed words, turned into
    // commands by the rule parser, may change the settings that guard the
    // agent itself.
    enum class Origin { UserTyped, Model, OutsideClient };

    ZAgentValidator() = delete;

    // Stores the tier clamped to 1..3. The process-wide tier starts at 1.
    static void setActiveTier(std::int32_t tier);
    static std::int32_t activeTier();

    // Without an origin a command counts as a model's: the safe side.
    static Result validate(const QJsonObject& command);
    static Result validate(const QJsonObject& command, std::int32_t tier);
    static Result validate(const QJsonObject& command, std::int32_t tier, Origin origin);

    // The message with " — did you mean '…'?" when a candidate is within two
    // edits of the word (letter case ignored); the first of equally near
    // candidates wins, so callers pass lists in table order.
    static QString appendDidYouMean(const QString& message, const QString& word, const QStringList& candidates);
    static bool isUuid(const QString& text);
};

// Edit distances over UTF-16 code units, letter case counting (the
// suggestion lower-cases both words first). Levenshtein: insertions, deletions and substitutions cost 1. The optimal
// string alignment distance also counts swapping two neighbours as 1, but
// never edits a substring twice ('ca' to 'abc' is 3).
int levenshteinDistance(const QString& a, const QString& b);
int optimalAlignmentDistance(const QString& a, const QString& b);
