// What the cleaning of a page's markup keeps, drops and makes absolute.

#include "core/HtmlCleaner.h"

#include <QtTest>

// Checks HtmlCleaner::cleanFragment against exact expected markup, plus one stress case on very
// deep nesting.
class TestHtmlCleaner : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleans_data();
    void cleans();
    void deepNestingDoesNotOverflow();
};

void TestHtmlCleaner::cleans_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");

    // Text and the markup that shapes it stay as they are.
    QTest::newRow("text and its markup")
        << "<p>Rain &amp; <em>snow</em> &lt;today&gt;</p><ul><li>one</li></ul>"
        << "<p>Rain &amp; <em>snow</em> &lt;today&gt;</p><ul><li>one</li></ul>";
    QTest::newRow("letters beyond ASCII") << "<p>été — 東京</p>"
                                          << "<p>été — 東京</p>";
    // Only the body's content is returned; title, style and the html, head and body tags
    // themselves are dropped.
    QTest::newRow("a whole page gives its body")
        << "<html><head><title>T</title><style>p{}</style></head><body><p>x</p></body></html>"
        << "<p>x</p>";

    // What acts rather than reads goes, content and all.
    QTest::newRow("scripts") << "<p>a<script>alert(1)</script>b</p><script src=x.js></script>"
                             << "<p>ab</p>";
    // The script inside SVG goes while the SVG shape around it stays.
    QTest::newRow("SVG scripts") << "<svg><script>alert(1)</script><circle r=\"1\"></circle></svg>"
                                 << "<svg><circle r=\"1\"></circle></svg>";
    QTest::newRow("frames, objects, embeds")
        << "<iframe src=\"https://x.example/\">f</iframe><object data=\"a.swf\">o</object>"
           "<embed src=\"b.swf\"><frameset><frame src=\"c\"></frameset><p>kept</p>"
        << "<p>kept</p>";
    // The form and its controls go together with their text ("Go", "1", "t"), but ordinary content
    // inside the form is kept.
    QTest::newRow("form controls go, the form's text stays")
        << "<form action=\"/post\"><p>Text</p><input name=q><button>Go</button>"
           "<select><option>1</option></select><textarea>t</textarea></form>"
        << "<p>Text</p>";
    QTest::newRow("head tags and comments")
        << "<base href=\"https://evil.example/\"><meta http-equiv=\"refresh\" content=\"0\">"
           "<link rel=\"stylesheet\" href=\"s.css\"><style>p{}</style><!-- c --><p>x</p>"
        << "<p>x</p>";

    // Event attributes, in any case; script addresses however they are written.
    QTest::newRow("event attributes")
        << "<img src=\"a.png\" onerror=\"alert(1)\" ONLOAD=\"x()\" alt=\"A\">"
        << "<img src=\"https://site.example/news/a.png\" alt=\"A\">";
    // Leading spaces, mixed case and a tab entity inside the scheme are all caught. Only the href
    // goes; the link element and its text remain.
    QTest::newRow("javascript: links")
        << "<a href=\"javascript:alert(1)\">a</a><a href=\" JaVaScRiPt:alert(1)\">b</a>"
           "<a href=\"jav&#x09;ascript:alert(1)\">c</a><a href=\"vbscript:x\">d</a>"
        << "<a>a</a><a>b</a><a>c</a><a>d</a>";
    // Script addresses are removed from any attribute, not just href. The kept "attributeName"
    // comes out lower-cased.
    QTest::newRow("script addresses in any attribute")
        << "<svg><a xlink:href=\"javascript:alert(1)\">s</a>"
           "<set attributeName=\"href\" to=\"javascript:alert(1)\"></set></svg>"
        << "<svg><a>s</a><set attributename=\"href\"></set></svg>";
    // data: addresses are dropped, with the exception of raster pictures; an SVG picture counts as
    // script-capable and goes.
    QTest::newRow("data: links and SVG pictures go")
        << "<a href=\"data:text/html,<script>x</script>\">a</a>"
           "<img src=\"data:image/svg+xml,<svg onload=alert(1)>\">"
        << "<a>a</a><img>";
    QTest::newRow("data: pictures stay") << "<img src=\"data:image/png;base64,iVBORw0KGgo=\">"
                                         << "<img src=\"data:image/png;base64,iVBORw0KGgo=\">";
    // Links to local files and ftp are dropped, but mailto is kept as written.
    QTest::newRow("local files and other schemes go")
        << "<a href=\"file:///etc/passwd\">a</a><img src=\"ftp://x.example/p.png\">"
           "<a href=\"mailto:desk@site.example\">m</a>"
        << "<a>a</a><img><a href=\"mailto:desk@site.example\">m</a>";

    // Addresses become absolute against the page's address.
    QTest::newRow("relative links and pictures")
        << "<a href=\"../world/story.html?id=1#top\">s</a><a href=\"/about\">b</a>"
           "<a href=\"#note\">n</a><img src=\"pics/a b.jpg\"><a href=\"//cdn.example/x\">c</a>"
        << "<a href=\"https://site.example/world/story.html?id=1#top\">s</a>"
           "<a href=\"https://site.example/about\">b</a>"
           "<a href=\"https://site.example/news/today.html#note\">n</a>"
           "<img src=\"https://site.example/news/pics/a%20b.jpg\">"
           "<a href=\"https://cdn.example/x\">c</a>";
    // An escaped "&amp;" inside an attribute stays escaped in the output.
    QTest::newRow("absolute addresses stay")
        << "<a href=\"http://other.example/a?b=c&amp;d=e\">x</a>"
        << "<a href=\"http://other.example/a?b=c&amp;d=e\">x</a>";
    // Each srcset candidate is resolved on its own with its descriptor kept. A single script
    // candidate drops the whole srcset attribute, "a.jpg 300w" included.
    QTest::newRow("srcset and other address attributes")
        << "<picture><source srcset=\"s.webp 1x, /l.webp 2x\"><img src=\"i.jpg\" "
           "srcset=\"javascript:x 1x,a.jpg 300w\"></picture><video poster=\"p.jpg\"></video>"
           "<blockquote cite=\"/q\">q</blockquote>"
        << "<picture><source srcset=\"https://site.example/news/s.webp 1x, "
           "https://site.example/l.webp 2x\"></source><img src=\"https://site.example/news/i.jpg\">"
           "</picture><video poster=\"https://site.example/news/p.jpg\"></video>"
           "<blockquote cite=\"https://site.example/q\">q</blockquote>";
    // ping is removed even when it holds an ordinary https address.
    QTest::newRow("ping goes") << "<a href=\"a\" ping=\"https://t.example/\">a</a>"
                               << "<a href=\"https://site.example/news/a\">a</a>";

    QTest::newRow("empty") << ""
                           << "";
}

void TestHtmlCleaner::cleans()
{
    QFETCH(QString, html);
    QFETCH(QString, expected);
    // Every relative expectation in the table is worked out against this page address.
    QCOMPARE(HtmlCleaner::cleanFragment(html, QUrl("https://site.example/news/today.html")),
             expected);
}

// Checks only that cleaning returns and that the script is gone. A cleaner that recursed once per
// nesting level would run out of stack on this input.
void TestHtmlCleaner::deepNestingDoesNotOverflow()
{
    // Builds 100000 nested divs, about 500000 characters on each side, around the script.
    const QString html = QString("<div>").repeated(100000) + "<script>x</script>deep" +
                         QString("</div>").repeated(100000);
    const QString cleaned = HtmlCleaner::cleanFragment(html, QUrl("https://site.example/"));
    QVERIFY(!cleaned.contains("script"));
}

QTEST_GUILESS_MAIN(TestHtmlCleaner)
#include "tst_htmlcleaner.moc"
