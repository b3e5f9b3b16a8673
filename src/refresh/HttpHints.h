#pragma once

#include <QDateTime>
#include <QStringView>

#include <chrono>
#include <optional>

// What a server says beside a feed about when to ask again.
namespace HttpHints {

// max-age of a Cache-Control header ("public, max-age=600"); nothing when it has none, or
// when no-cache or no-store says the answer must not be reused at all.
std::optional<std::chrono::seconds> maxAge(QStringView cacheControl);

// The moment a Retry-After header names: a number of seconds after `now`, or an HTTP date
// (IMF-fixdate, RFC 850 or asctime form, always UTC). Nothing when it is neither.
std::optional<QDateTime> retryAfter(QStringView header, const QDateTime& now);

// An HTTP date in any of its three forms, as UTC; an invalid QDateTime when it is none.
QDateTime parseHttpDate(QStringView text);

} // namespace HttpHints
