#pragma once

#include <QString>

// Text as HTML for the transcript and the cards: the markup characters are
// escaped and line feeds become line breaks. Quotes stay as they are, since
// the result is only ever element content, never an attribute value.
QString htmlEscape(const QString& text);
