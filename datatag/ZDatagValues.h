#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// Reading a field value as an item stores it: a list [edit value, original
// picture, sized picture, 48 x 48 picture] (or [edit value] alone), or a
// bare value, which counts as that value without pictures. A web value is a
// string pair [name, URL]. Pure functions; any thread.

// The edit value: the first element of a list (invalid for an empty list),
// any other value as it is.
QVariant datatagPlainValue(const QVariant& stored);

// The plain value as strings: none for an invalid value, a string list as it
// is, anything else as its text.
QStringList datatagValueStrings(const QVariant& stored);

// [name, url], where a side that is blank takes the other side's text.
QStringList fillWebPair(const QString& name, const QString& url);
QStringList webValuePair(const QVariant& stored);
QString webValueName(const QVariant& stored);
QString webValueUrl(const QVariant& stored);

// The display text of a stored value: for a web pair "name — url", or the
// name alone when both sides are equal; otherwise the plain value's text.
QString datatagValueText(const QVariant& stored);
