// The visible text of HTML, as the headline of an Atom entry with an HTML title shows it.

#include "core/HtmlText.h"

#include <QtTest>

// Each row of visibleText_data gives an HTML input and the exact string HtmlText::visibleText must
// return for it, compared with QCOMPARE.
class TestHtmlText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void visibleText_data();
    void visibleText();
};

void TestHtmlText::visibleText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain text, trimmed") << " Plain  text "
                                         << "Plain  text";
    // Removing a tag adds no space. The <br/> between "two" and "three" joins them, which gives
    // "One twothree".
    QTest::newRow("tags go, their text stays") << "<p>One <b>two</b><br/>three</p>"
                                               << "One twothree";
    // A > inside a quoted attribute value, in double or single quotes, does not end the tag, so
    // only "link" is left.
    QTest::newRow("a quoted > inside a tag") << "<a title=\"x>y\" href='a>b'>link</a>"
                                             << "link";
    QTest::newRow("comments go") << "a<!-- <b>not</b> -->b"
                                 << "ab";
    // References are decoded once. &amp;lt; becomes &lt; and is not decoded again to <.
    QTest::newRow("named, decimal and hexadecimal references")
        << "caf&eacute; &#233;&#xE9; &hellip;&amp;lt;"
        << "caf\u00e9 \u00e9\u00e9 \u2026&lt;";
    // A < followed by a space starts no tag, so it stays as text next to the decoded &lt;.
    QTest::newRow("a < that starts no tag is text") << "1 < 2 &lt; 3"
                                                    << "1 < 2 < 3";
    QTest::newRow("what HTML does not know stays as written") << "&bogus; &copy=2 & more"
                                                              << "&bogus; &copy=2 & more";
    // &#0; and &#xD800; name no character, and each becomes U+FFFD.
    QTest::newRow("a reference to no character") << "a&#0;b&#xD800;c"
                                                 << "a\ufffdb\ufffdc";
    // The tag opened by "<b" never closes, so everything from it on is dropped and the trailing
    // space is trimmed.
    QTest::newRow("an unclosed tag ends the text") << "text <b"
                                                   << "text";
}

void TestHtmlText::visibleText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(HtmlText::visibleText(html), text);
}

QTEST_GUILESS_MAIN(TestHtmlText)
#include "tst_htmltext.moc"
