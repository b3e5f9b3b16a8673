// What of a fetched answer goes into the page an article is read in.

#include "article/PageMarkup.h"

#include <QtTest>

// Tests the two static helpers alone, with no page, network or window.
class TestPageMarkup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void leavesOutScripts_data();
    void leavesOutScripts();
    void takesWebPagesOnly_data();
    void takesWebPagesOnly();
};

// Each row pairs a fetched HTML body with what must remain once its scripts, styles and comments
// are taken out.
void TestPageMarkup::leavesOutScripts_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("scripts, styles, comments")
        << QByteArray("<p>a</p><script src=x.js></script><SCRIPT>if (a<b) x()</SCRIPT >"
                      "<style>p{}</style><!-- <p>c</p> --><p>b</p>")
        << QByteArray("<p>a</p><p>b</p>");
    QTest::newRow("a script that holds a comment and markup")
        << QByteArray("<script>document.write('<!-- <p>');</script><p>kept</p>")
        << QByteArray("<p>kept</p>");
    // A script block of type application/ld+json is kept whole.
    QTest::newRow("structured data stays")
        << QByteArray("<script type=\"application/ld+json\">{\"author\":\"A\"}</script>")
        << QByteArray("<script type=\"application/ld+json\">{\"author\":\"A\"}</script>");
    QTest::newRow("names that only begin alike")
        << QByteArray("<scripted>x</scripted><styles>y</styles>")
        << QByteArray("<scripted>x</scripted><styles>y</styles>");
    // Text inside title and textarea is not markup, so a "<script>" or comment written there
    // stays.
    QTest::newRow("text elements hold text")
        << QByteArray("<title>A <script> tag</title><textarea><!-- x --></textarea><p>p</p>")
        << QByteArray("<title>A <script> tag</title><textarea><!-- x --></textarea><p>p</p>");
    QTest::newRow("unclosed script runs to the end")
        << QByteArray("<p>a</p><script>var x = '<p>b</p>'") << QByteArray("<p>a</p>");
    QTest::newRow("unclosed comment runs to the end")
        << QByteArray("<p>a</p><!-- <p>b</p>") << QByteArray("<p>a</p>");
}

void TestPageMarkup::leavesOutScripts()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, expected);
    QCOMPARE(PageMarkup::withoutScripts(html), expected);
}

// Each row gives a body, its Content-Type header and the MIME type the page is then loaded as, or
// an empty one when it is refused.
void TestPageMarkup::takesWebPagesOnly_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("mimeType"); // empty: refused
    // The quotes and the space go, so "text/html; charset=\"ISO-8859-1\"" becomes
    // "text/html;charset=ISO-8859-1".
    QTest::newRow("HTML with its charset")
        << QByteArray("<p>x</p>") << QByteArray("text/html; charset=\"ISO-8859-1\"")
        << "text/html;charset=ISO-8859-1";
    QTest::newRow("XHTML, read as HTML")
        << QByteArray("<p>x</p>") << QByteArray("application/xhtml+xml") << "text/html";
    // A charset that is not a plain name is dropped and the page is loaded as plain text/html.
    QTest::newRow("a charset that is no name")
        << QByteArray("<p>x</p>") << QByteArray("text/html; charset=utf-8,text/plain")
        << "text/html";
    // With no header, a byte order mark, newline and space before the doctype still count as
    // markup.
    QTest::newRow("no type, markup")
        << QByteArray("\xEF\xBB\xBF\n <!DOCTYPE html><p>x</p>") << QByteArray() << "text/html";
    QTest::newRow("no type, no markup") << QByteArray("{\"a\": 1}") << QByteArray() << "";
    // A stated type outranks the body: markup served as JSON is refused.
    QTest::newRow("JSON") << QByteArray("<p>x</p>") << QByteArray("application/json") << "";
    QTest::newRow("a picture") << QByteArray("\x89PNG") << QByteArray("image/png") << "";
}

// A refused answer must give no MIME type and an error starting with the reason the reader shows.
void TestPageMarkup::takesWebPagesOnly()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, mimeType);
    const Result<PageMarkup::Loadable> page = PageMarkup::loadable(body, contentType);
    QCOMPARE(page.ok(), !mimeType.isEmpty());
    if (page)
        QCOMPARE(page->mimeType, mimeType);
    else
        QVERIFY(page.error().startsWith("the answer is no web page"));
}

QTEST_GUILESS_MAIN(TestPageMarkup)
#include "tst_pagemarkup.moc"
