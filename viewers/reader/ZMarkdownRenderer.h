#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// Markdown to HTML with md4c's HTML renderer in the GitHub dialect, plus the
// front-matter title, unique heading ids and the self-styled page wrapper.
// Static functions; any thread.
class ZMarkdownRenderer
{
public:
    struct Heading
    {
        int level = 1;
        QString text;
        QString id;
        // Where its opening tag starts in the result's html.
        qsizetype at = 0;
    };

    struct Result
    {
        QByteArray html;
        QList<Heading> headings;
        QString title;
    };

    // The ids given so far, and for each base id the next number to try
    // after it: every smaller number was taken when last tried, and ids are
    // never given back, so a repeated heading costs one look-up.
    struct Slugs
    {
        QSet<QString> used;
        QHash<QString, int> next;
    };

    static Result render(const QByteArray& markdown);
    // The heading's id: its lower-cased letters, digits, '-' and '_', spaces
    // as '-', then "-1", "-2" … for the first that is still free.
    static QString slug(const QString& text, Slugs& slugs);
    static QByteArray page(const Result& result, const QString& fallbackTitle, bool dark);
};
