// Command-line arguments and feed links, turned into the address the reader loads.

#include "core/FeedAddress.h"

#include <QtTest>

// Drives FeedAddress through two table-driven checks. One turns command-line arguments or feed
// links into a loadable address or a refusal. The other decides which strings already count as
// resolved addresses.
class TestFeedAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromArgument_data();
    void fromArgument();
    void resolvedForm_data();
    void resolvedForm();
};

void TestFeedAddress::fromArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("address"); // "-": refused
    // Wraps each row in one call so that every case fits on a single line; the UTF-8 C strings
    // become QString values.
    const auto row = [](const char* name, const char* argument, const char* address) {
        QTest::newRow(name) << QString::fromUtf8(argument) << QString::fromUtf8(address);
    };
    row("https", "https://example.org/feed.xml", "https://example.org/feed.xml");
    row("http, scheme in capitals", "HTTP://example.org/rss?a=1", "HTTP://example.org/rss?a=1");
    row("feed:https", "feed:https://example.org/feed.xml", "https://example.org/feed.xml");
    row("feed:http", "feed:http://example.org/feed.xml", "http://example.org/feed.xml");
    // A feed link with slashes gets http, not https, and its query string is carried over
    // unchanged.
    row("feed://", "feed://example.org/feed.xml?x=1", "http://example.org/feed.xml?x=1");
    row("FEED://", "FEED://example.org/feed.xml", "http://example.org/feed.xml");
    row("feed:host/path", "feed:example.org/feed.xml", "http://example.org/feed.xml");
    row("feed:host:port/path", "feed:localhost:8080/feed.xml", "http://localhost:8080/feed.xml");
    // A wrapped address must use http or https; file, javascript and ftp inside "feed:" are
    // refused like a bare "feed:".
    row("feed: to a local file", "feed:file:///etc/passwd", "-");
    row("feed: to a script", "feed:javascript:alert(1)", "-");
    row("feed: to ftp", "feed:ftp://example.org/feed.xml", "-");
    row("feed: without a host", "feed:/feed.xml", "-");
    row("feed: alone", "feed:", "-");
    row("absolute path", "/srv/feeds/news.rss", "/srv/feeds/news.rss");
    // Relative paths are joined to the base directory "/home/u/feeds" and then normalised, so
    // "../other/./news.rss" becomes "/home/u/other/news.rss".
    row("relative path", "news.xml", "/home/u/feeds/news.xml");
    row("relative path with dots", "../other/./news.rss", "/home/u/other/news.rss");
    // The leading "./" keeps "a:b.xml" from being read as a scheme named "a".
    row("relative path with a colon", "./a:b.xml", "/home/u/feeds/a:b.xml");
    // A file: URL becomes a plain path with percent-escapes decoded; only an empty host or
    // localhost is accepted.
    row("file: URL", "file:///home/u/My%20Feed.xml", "/home/u/My Feed.xml");
    row("file: URL of localhost", "file://localhost/home/u/a.xml", "/home/u/a.xml");
    row("file: URL of another host", "file://server/share/a.xml", "-");
    row("ftp", "ftp://example.org/feed.xml", "-");
    row("mailto", "mailto:someone@example.org", "-");
    row("javascript", "javascript:alert(1)", "-");
    row("http without a host", "http:///feed.xml", "-");
    row("empty", "", "-");
}

void TestFeedAddress::fromArgument()
{
    QFETCH(QString, argument);
    QFETCH(QString, address);
    const std::optional<QString> resolved =
        FeedAddress::fromArgument(argument, QStringLiteral("/home/u/feeds"));
    // A refusal comes back as an empty optional, and value_or maps it to "-" so it can match the
    // table's column.
    QCOMPARE(resolved.value_or(QStringLiteral("-")), address);
    // What one start resolves, the running one takes.
    if (resolved)
        QVERIFY(FeedAddress::isResolved(*resolved));
}

void TestFeedAddress::resolvedForm_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("resolved");
    QTest::newRow("web address") << QStringLiteral("https://example.org/feed.xml") << true;
    QTest::newRow("absolute path") << QStringLiteral("/srv/feeds/news.rss") << true;
    QTest::newRow("relative path") << QStringLiteral("news.rss") << false;
    // An absolute path that still holds ".." does not count as resolved, so fromArgument has to
    // normalise before it returns.
    QTest::newRow("path with ..") << QStringLiteral("/srv/../etc/passwd") << false;
    QTest::newRow("feed link") << QStringLiteral("feed://example.org/feed.xml") << false;
    QTest::newRow("file: URL") << QStringLiteral("file:///srv/news.rss") << false;
    QTest::newRow("other scheme") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestFeedAddress::resolvedForm()
{
    QFETCH(QString, address);
    QFETCH(bool, resolved);
    QCOMPARE(FeedAddress::isResolved(address), resolved);
}

QTEST_GUILESS_MAIN(TestFeedAddress)
#include "tst_feedaddress.moc"
