#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>

// JSON values of agent commands as the rest of the program reads them.

// A string as itself, an array as the string list of its elements (a
// non-string element gives an empty string), anything else invalid.
QVariant jsonValueToVariant(const QJsonValue& value);

// The text cards and summaries show: an array as a DataTag value (a web pair
// "name — url" or its one side), numbers in shortest form, booleans as
// "true"/"false", null and objects as empty text.
QString jsonValueDisplayText(const QJsonValue& value);

// The bytes of QJsonDocument(object).toJson(QJsonDocument::Compact), written
// in one pass: the agent stores sessions of a megabyte after every change,
// and Qt's writer was a large part of that.
QByteArray compactJson(const QJsonObject& object);
