/*
 * Lets a QCompleter work on one entry of a semicolon-separated line edit. splitPath supplies the
 * text to match and pathFromIndex builds the whole line for a candidate, both finding the entry by
 * the cursor. m_savedPosition ties successive pathFromIndex calls to one entry until a word is
 * activated or the cursor moves elsewhere.
 */
#include "ZDelimitedCompleter.h"

#include <QLineEdit>
#include <QStringListModel>

ZDelimitedCompleter::ZDelimitedCompleter(const QList<QString>& words, QLineEdit* edit)
    : QCompleter(words, edit)
    , m_edit(edit)
{
    setCaseSensitivity(Qt::CaseInsensitive);
    setWidget(edit);
    edit->setCompleter(this);
    connect(this, qOverload<const QString&>(&QCompleter::activated), this, &ZDelimitedCompleter::onActivated);
    connect(edit, &QLineEdit::cursorPositionChanged, this, &ZDelimitedCompleter::onCursorPositionChanged);
}

ZDelimitedCompleter::~ZDelimitedCompleter() = default;

QStringList ZDelimitedCompleter::splitPath(const QString& path) const
{
    const int cursor = qBound(0, m_edit ? m_edit->cursorPosition() : int(path.size()), int(path.size()));
    // In "ab; cd; ef" with the cursor at 6, the separator found is at 2 and the prefix is "cd".
    const int separator = path.left(cursor).lastIndexOf(QLatin1Char(';'));
    return {path.mid(separator + 1, cursor - separator - 1).trimmed()};
}

QString ZDelimitedCompleter::pathFromIndex(const QModelIndex& index) const
{
    const QString word = index.data(Qt::EditRole).toString();
    if (!m_edit)
        return word;
    if (m_savedPosition < 0)
        m_savedPosition = m_edit->cursorPosition();
    else {
        // Putting the cursor back is no move away from the anchor.
        m_restoring = true;
        m_edit->setCursorPosition(m_savedPosition);
        m_restoring = false;
    }
    const QString text = m_edit->text();
    const int cursor = qBound(0, m_edit->cursorPosition(), int(text.size()));

    int start = text.left(cursor).lastIndexOf(QLatin1Char(';')) + 1;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    int end = text.indexOf(QLatin1Char(';'), cursor, Qt::CaseSensitive);
    if (end < 0)
        end = int(text.size());
    // The cursor may sit in the blanks after a separator, before the value.
    if (end < start)
        end = start;
    // With that same text and cursor, start is 4 and end is 6, giving "ab; " + word + "; ef".
    return text.left(start) + word + text.mid(end);
}

void ZDelimitedCompleter::onActivated(const QString&)
{
    m_savedPosition = -1;
}

void ZDelimitedCompleter::onCursorPositionChanged(int oldPosition, int)
{
    // Inserting a candidate moves the cursor away from the anchor itself, so only moves that start
    // elsewhere drop it.
    if (!m_restoring && oldPosition != m_savedPosition)
        m_savedPosition = -1;
}
