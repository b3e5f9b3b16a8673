#pragma once

#include <QString>
#include <QStringList>

// The first fourteen lines of the pages that show one item (a news item, the weather item):
// the title and the style sheet, in which only the rule for the page body differs.
inline QStringList itemPageHead(const QString& title, const QString& bodyRule)
{
    return {
        QStringLiteral("<html>"),
        QStringLiteral("<head>"),
        QStringLiteral("<title>") + title + QStringLiteral("</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("<!--"),
        QStringLiteral(
            "body,td,th {color: #383C45;font-family: Verdana, Arial, Helvetica, sans-serif;}"),
        bodyRule,
        QStringLiteral("a:link {color: #2F4D8B;text-decoration: none;}"),
        QStringLiteral("a:visited {text-decoration: none;color: #2F4D8B;}"),
        QStringLiteral("a:hover {text-decoration: underline;color: #2F4D8B;}"),
        QStringLiteral("a:active {text-decoration: none;color: #2F4D8B;}"),
        QStringLiteral(".style2 {font-size: xx-small;color: #797C83;}"),
        QStringLiteral("-->"),
        QStringLiteral("</style></head>"),
    };
}
