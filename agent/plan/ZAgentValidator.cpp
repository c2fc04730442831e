/*
 * Checks a JSON command before it is carried out: the verb must be present, known and allowed at
 * the given tier, and the verb's own rule in AgentChecks then decides the rest. The shorter
 * validate overloads fill in the stored tier or the Model origin and end in the three-argument
 * one. An unknown verb is compared with the known ones by edit distance to offer a near match. The
 * stored tier is atomic, so threads can read it while another sets it.
 */
#include "ZAgentValidator.h"

#include "ZAgentSettingsRegistry.h"
#include "ZAgentValidatorChecks.h"
#include "ZAgentVerbs.h"

#include <QRegularExpression>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

// Rules only until a caller says otherwise: a forgotten tier never unlocks
// the cloud verbs.
std::atomic<std::int32_t> g_activeTier{1};

const QStringList& knownVerbs()
{
    static const QStringList verbs = allVerbs();
    return verbs;
}

const QStringList& cloudOnlyVerbs()
{
    static const QStringList verbs = verbsAboveTier(2);
    return verbs;
}

// Built before main, so the worker threads only ever read them.
[[maybe_unused]] const bool g_vocabularyBuilt = [] {
    knownVerbs();
    cloudOnlyVerbs();
    AgentChecks::itemPatchFields();
    return true;
}();

} // namespace

void ZAgentValidator::setActiveTier(std::int32_t tier)
{
    // Clamps to 1 through 3, so 0 is stored as 1 and 7 as 3.
    g_activeTier.store(qBound(1, tier, 3));
}

std::int32_t ZAgentValidator::activeTier()
{
    return g_activeTier.load();
}

ZAgentValidator::Result ZAgentValidator::validate(const QJsonObject& command)
{
    return validate(command, g_activeTier.load(), Origin::Model);
}

ZAgentValidator::Result ZAgentValidator::validate(const QJsonObject& command, std::int32_t tier)
{
    return validate(command, tier, Origin::Model);
}

ZAgentValidator::Result ZAgentValidator::validate(const QJsonObject& command, std::int32_t tier, Origin origin)
{
    using AgentChecks::refuse;
    const QString verb = AgentChecks::str(command, "verb");
    if (verb.isEmpty())
        return refuse(QStringLiteral("command is missing 'verb'"));
    // Tested before the tier, so a misspelt verb gets a spelling hint and not a message about
    // cloud models.
    if (!knownVerbs().contains(verb))
        return refuse(appendDidYouMean(QStringLiteral("unknown verb: '%1'").arg(verb), verb, knownVerbs()));
    if (tier <= 2 && cloudOnlyVerbs().contains(verb)) {
        return refuse(QStringLiteral("'%1' requires Cloud AI. With the current model I can enrich datatags, find "
                                     "images, apply templates, and run batch settings — but item/environment "
                                     "creation and layout design need a cloud model. Ask 'what can you do' to see "
                                     "everything available right now.")
                          .arg(verb));
    }
    return AgentChecks::runVerbRule(verb, command, tier, origin);
}

QString ZAgentValidator::appendDidYouMean(const QString& message, const QString& word, const QStringList& candidates)
{
    const QString lowered = word.toLower();
    // Starting at 3 with strict comparisons accepts only distances 0 to 2, and on a tie the
    // earlier candidate stays. With no candidate that near, the message is returned unchanged.
    int best = 3;
    const QString* bestCandidate = nullptr;
    for (const QString& candidate : candidates) {
        // The distance is at least the difference in length: a long word
        // is never near, and is not compared letter by letter.
        if (std::abs(lowered.size() - candidate.size()) >= best)
            continue;
        const int distance = levenshteinDistance(lowered, candidate.toLower());
        if (distance < best) {
            best = distance;
            bestCandidate = &candidate;
        }
    }
    if (!bestCandidate)
        return message;
    return message + QStringLiteral(" — did you mean '") + *bestCandidate + QStringLiteral("'?");
}

bool ZAgentValidator::isUuid(const QString& text)
{
    // Only lower-case hex digits match. \z, unlike $, also rejects a trailing newline.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\z"));
    return uuid.match(text).hasMatch();
}

// Counts insertions, deletions and substitutions while keeping a single row of the table. Swapped
// neighbours cost two edits: 'ab' to 'ba' gives 2.
int levenshteinDistance(const QString& a, const QString& b)
{
    const qsizetype n = b.size();
    std::vector<int> row(static_cast<size_t>(n) + 1);
    for (qsizetype j = 0; j <= n; ++j)
        row[static_cast<size_t>(j)] = static_cast<int>(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (qsizetype j = 1; j <= n; ++j) {
            // Save the old cell before overwriting it: it is the value above now and the diagonal
            // for the next column.
            const int above = row[static_cast<size_t>(j)];
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            row[static_cast<size_t>(j)] = std::min({above + 1, row[static_cast<size_t>(j - 1)] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[static_cast<size_t>(n)];
}

// Also counts a swap of two neighbouring characters as one edit, so 'ab' to 'ba' gives 1. The swap
// looks two rows back, hence the full table.
int optimalAlignmentDistance(const QString& a, const QString& b)
{
    const qsizetype m = a.size();
    const qsizetype n = b.size();
    const auto width = static_cast<size_t>(n) + 1;
    std::vector<int> d((static_cast<size_t>(m) + 1) * width);
    auto at = [&d, width](qsizetype i, qsizetype j) -> int& {
        return d[static_cast<size_t>(i) * width + static_cast<size_t>(j)];
    };
    for (qsizetype i = 0; i <= m; ++i)
        at(i, 0) = static_cast<int>(i);
    for (qsizetype j = 0; j <= n; ++j)
        at(0, j) = static_cast<int>(j);
    for (qsizetype i = 1; i <= m; ++i) {
        for (qsizetype j = 1; j <= n; ++j) {
            const int cost = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            int value = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
            // The i > 1 and j > 1 tests keep the look-back inside both strings and the table.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                value = std::min(value, at(i - 2, j - 2) + 1);
            at(i, j) = value;
        }
    }
    return at(m, n);
}
