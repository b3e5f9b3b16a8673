#pragma once

#include <QString>

// Which addresses may leave the program for the user's browser or mail program. The one place
// that decides it: a page, a search or a feed must not start other programs.
namespace WebAddress {

// An http or https address with a host.
bool isWebAddress(const QString& address);
// A web address, or a mail link with an address part.
bool isOpenable(const QString& address);
// The address as it is handed to the system. A mail link keeps its recipients and only its
// subject and body: other fields (attach, cc, ...) would let a page attach local files or add
// recipients behind the user's back. Other addresses come back unchanged.
QString handedOn(const QString& address);

} // namespace WebAddress
