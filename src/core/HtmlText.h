#pragma once

#include <QString>
#include <QStringView>

// Text in HTML, as people see it.
namespace HtmlText {

// The character an HTML named character reference stands for ("eacute" gives U+00E9), or 0 for
// a name HTML does not know. Names are case-sensitive, as in HTML.
char32_t namedCharacter(QStringView name);

// The visible text of HTML markup: tags and comments are removed, character references
// (named, decimal and hexadecimal) resolved, and white space trimmed at both ends. A "<" that
// starts no tag stays text, as does a reference HTML does not know.
QString visibleText(QStringView html);

} // namespace HtmlText
