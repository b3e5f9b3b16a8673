#pragma once

#include <QString>

#include <optional>

// What an address from outside the window stands for: an argument of `tarnel-rss`, a feed link
// that a browser hands over, an address that another start of the reader passes on.
namespace FeedAddress {

// The web address of a feed link as browsers hand it over: "feed:https://host/path" is
// "https://host/path"; "feed://host/path" and "feed:host/path" are "http://host/path" (a feed
// link names no scheme of its own, and plain http is what such links were made for). Anything
// else after "feed:" ("feed:file:///...", "feed:javascript:...") comes back without the
// "feed:", for the caller to refuse. Text that is no feed link comes back as it is.
QString feedLinkTarget(const QString& link);

// The address to load for an argument: an http or https address as it is, a feed link as the
// web address it stands for, a file: URL or a path (relative ones taken from workingDir) as a
// clean absolute path. None for anything else: other schemes, a feed link to something that is
// not on the web, a file: URL of another host.
std::optional<QString> fromArgument(const QString& argument, const QString& workingDir);

// Whether an address is in the form fromArgument gives: an http or https address, or a clean
// absolute path. What another start of the reader passes on must be one of these.
bool isResolved(const QString& address);

} // namespace FeedAddress
