#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Where the commands of one agent request may act: the selected items, the
// active environment or all environments. A plain value; reentrant, any
// thread.
class ZAgentScope
{
public:
    enum Level : qint32 { Items = 0, Environment = 1, Global = 2 };

    qint32 level = Environment;
    QStringList items; // the selection; filled only at level Items
    QString env;
    bool widened = false;

    // The snapshot's item objects limited to the scope: at level Items only
    // those whose "filename" is a selected item, in their order; unchanged
    // at the other levels.
    QJsonArray filterSnapshotItems(const QJsonArray& snapshotItems) const;

    // Verb classes; a verb belongs to at most one.
    static bool isEnvPlacedVerb(const QString& verb);
    static bool isItemVerb(const QString& verb);
    static bool isSetVerb(const QString& verb);
    static bool isEnvWholeVerb(const QString& verb);
    static bool isEnvScopeableVerb(const QString& verb);

    // Scope phrases are whole words in any letter case, so "restore" does
    // not hold "the rest".
    static bool promptWidensToGlobal(const QString& prompt);
    static bool promptWidensToEnvironment(const QString& prompt);
    static QString stripTrailingScopePhrase(const QString& prompt);
    static QStringList selectionFrom(const QJsonObject& context);
    static ZAgentScope resolve(const QString& prompt, const QJsonObject& context);
    static bool declaresScope(const QJsonObject& filter);

    QString soleItem() const;
    QJsonObject bind(const QJsonObject& command) const;
    // The plan bound to the scope. Commands that would act outside it are
    // dropped and counted in *outsideCount: item commands naming items
    // outside the selection, and, with a known environment below level
    // Global, board commands and createItem naming another board (unless a
    // createEnv earlier in the plan makes it). When `placedItems` is given,
    // item commands at level Environment naming items the board does not
    // place are dropped and counted too.
    QJsonArray bindAll(
        const QJsonArray& commands, qint32* outsideCount = nullptr, const QStringList* placedItems = nullptr) const;
    QString describe() const;
};
