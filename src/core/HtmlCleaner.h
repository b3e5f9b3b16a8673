#pragma once

#include <QString>
#include <QUrl>

// Markup from someone else's web page, made fit to stand inside one of the reader's own pages.
namespace HtmlCleaner {

// The body markup `html` (a fragment or a whole page) with everything that acts rather than
// reads taken out: scripts, style sheets and the tags of a page's head; frames, objects and
// embeds; forms' controls; event attributes (on*); and every address that is not http or https
// (a link may also be mailto:, a picture a data: image other than SVG). The addresses that stay
// are absolute, resolved against `base`, the address the page came from. Text and the markup
// that shapes it are kept as they are.
QString cleanFragment(const QString& html, const QUrl& base);

} // namespace HtmlCleaner
