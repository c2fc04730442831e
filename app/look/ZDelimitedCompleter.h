#pragma once

#include <QCompleter>
#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;

// Completes one value of a ";"-separated list in a line edit: the value under
// the cursor is matched (case-insensitively) and replaced by the chosen word,
// the values before and after it stay as typed. Owned by the line edit; GUI
// thread only.
class ZDelimitedCompleter : public QCompleter
{
    Q_OBJECT

public:
    ZDelimitedCompleter(const QList<QString>& words, QLineEdit* edit);
    ~ZDelimitedCompleter() override;

    // The value being typed (from after the last ";" before the cursor up to
    // the cursor, trimmed) as the one prefix to match.
    QStringList splitPath(const QString& path) const override;
    // The editor's whole new text with the word in place of that value.
    QString pathFromIndex(const QModelIndex& index) const override;

    // The cursor position completion is anchored to; -1 when none.
    int savedPosition() const { return m_savedPosition; }

public slots:
    void onActivated(const QString& text);
    void onCursorPositionChanged(int oldPosition, int newPosition);

private:
    QLineEdit* m_edit = nullptr;
    // Kept while highlighted words are put into the editor, which moves its
    // cursor to the end: every word goes into the same value.
    mutable int m_savedPosition = -1;
    mutable bool m_restoring = false;
};
