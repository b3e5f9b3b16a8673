#include "core/FeedAddress.h"

#include "core/WebAddress.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

namespace FeedAddress {

namespace {

// "name:" at the start, as a scheme. One letter is a drive ("C:"), not a scheme, as the
// document loader reads it too.
bool hasScheme(const QString& text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(text).hasMatch();
}

bool startsWithScheme(const QString& text, QLatin1StringView scheme)
{
    return text.startsWith(scheme, Qt::CaseInsensitive);
}

} // namespace

QString feedLinkTarget(const QString& link)
{
    const QLatin1StringView feed("feed:");
    if (!startsWithScheme(link, feed))
        return link;
    const QString rest = link.mid(feed.size());
    if (rest.startsWith(QLatin1StringView("//")))
        return QStringLiteral("http:") + rest;
    // "host:8080/path" starts like a scheme too; a scheme is never followed by a port number.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:(?!\\d)"));
    if (rest.isEmpty() || scheme.match(rest).hasMatch())
        return rest;
    return QStringLiteral("http://") + rest;
}

std::optional<QString> fromArgument(const QString& argument, const QString& workingDir)
{
    if (argument.isEmpty())
        return std::nullopt;
    if (startsWithScheme(argument, QLatin1StringView("feed:"))) {
        const QString target = feedLinkTarget(argument);
        // A link from a web page never makes the reader open a local file.
        if (WebAddress::isWebAddress(target))
            return target;
        return std::nullopt;
    }
    if (startsWithScheme(argument, QLatin1StringView("file:"))) {
        const QUrl url(argument, QUrl::StrictMode);
        const QString host = url.host();
        const QString path = url.path(QUrl::FullyDecoded);
        if (!url.isValid() || !QDir::isAbsolutePath(path) ||
            !(host.isEmpty() ||
              host.compare(QLatin1StringView("localhost"), Qt::CaseInsensitive) == 0))
            return std::nullopt;
        return QDir::cleanPath(path);
    }
    if (hasScheme(argument)) {
        if (WebAddress::isWebAddress(argument))
            return argument;
        return std::nullopt;
    }
    return QDir::cleanPath(QDir(workingDir).absoluteFilePath(argument));
}

bool isResolved(const QString& address)
{
    if (WebAddress::isWebAddress(address))
        return true;
    return QDir::isAbsolutePath(address) && QDir::cleanPath(address) == address;
}

} // namespace FeedAddress
