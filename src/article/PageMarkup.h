#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QString>

// What of a fetched answer goes into the off-screen page that an article is read in.
namespace PageMarkup {

struct Loadable {
    QByteArray markup;
    QString mimeType; // for the page: HTML, with the charset the server named, if any
};

// The answer as markup to load: a web page (HTML or XHTML by its Content-Type; by its first
// character when the server sent none), without what never runs in the reader. Fails, saying
// why, for an answer of another kind or one too large for the page to take.
Result<Loadable> loadable(const QByteArray& body, const QByteArray& contentType);

// The markup without its scripts, style sheets and comments, which finding an article needs
// none of: scripts never run where it is read, and they make up most of many news pages.
// Structured data (scripts of type application/ld+json) stays: it names a page's author and
// title.
QByteArray withoutScripts(const QByteArray& html);

} // namespace PageMarkup
