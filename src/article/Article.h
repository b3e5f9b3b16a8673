#pragma once

#include <QString>

// The article found in an item's web page, cleaned and ready to show.
struct Article {
    QString title;   // as the page names it
    QString byline;  // the author line the page gives, if any
    QString content; // markup fit to show in the reader's page, addresses absolute
    QString address; // where the page was read, after redirects

    bool operator==(const Article&) const = default;
};
