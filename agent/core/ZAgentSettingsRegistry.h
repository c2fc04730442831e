#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// The fixed set of application settings the agent may read and change with
// adjustSetting. Immutable after start; every function may be called from
// any thread without locks.
class ZAgentSettingsRegistry
{
public:
    struct Entry
    {
        QString key;
        QString label;
        QString description;
        QString type; // "bool", "int" or "string"
        QVariant defaultValue; // null for rows without a default
        QStringList options; // allowed values of a "string" row; empty = any text
        QStringList triggers; // lower-case phrases pointing a prompt to this row
        qint32 minimum = 0;
        qint32 maximum = 0; // the range applies only when minimum < maximum
    };

    // The 18 rows in table order.
    static const QList<Entry>& all();
    static std::optional<Entry> findByKey(const QString& key);
    static bool isValidKey(const QString& key);
    // True when the value is acceptable; on false writes the message to
    // *error when given.
    static bool isValidValue(const QString& key, const QVariant& value, QString* error = nullptr);
    // Every trigger phrase, rows and phrases in table order, each once.
    static QStringList allTriggers();
    // The row whose triggers occur most often in the prompt; ties go to the
    // earlier row; none when no trigger occurs.
    static std::optional<Entry> findByPrompt(const QString& prompt);
    // The table as a section of a language-model prompt: the rows a model
    // may change, then the safeguard rows, which it may only read.
    static QString toPromptSection();

    // The settings that guard the agent itself (provider, cloud routing,
    // confirmation, folder import). Commands from a model's answer or an
    // outside client must never write them; only the user's own typed words
    // may. The key is compared after trimming.
    static const QStringList& safeguardKeys();
    static bool isSafeguardKey(const QString& key);

    // What changing the setting to `value` destroys or hides of what the
    // user has (the undo history, the model in use, the log), as a sentence
    // for the card; empty for a setting whose change loses nothing. Such a
    // change is put to the user every time, whoever asks for it.
    static QString changeLoss(const QString& key, const QJsonValue& value);
};
