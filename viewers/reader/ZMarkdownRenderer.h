#pragma once

#include <QByteArray>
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
    };

    struct Result
    {
        QByteArray html;
        QList<Heading> headings;
        QString title;
    };

    static Result render(const QByteArray& markdown);
    static QString slug(const QString& text, QSet<QString>& used);
    static QByteArray page(const Result& result, const QString& fallbackTitle, bool dark);
};
