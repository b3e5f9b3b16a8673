// The words of the notice that tells what a round of refreshes brought.

#include "refresh/Notifier.h"

#include <QtTest>

namespace {

FeedNews news(const QString& name, int count, const QStringList& titles = {})
{
    return FeedNews{name, QStringLiteral("http://example.org/") + name, count, titles};
}

} // namespace

class TestNotifier : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compose_data();
    void compose();
};

void TestNotifier::compose_data()
{
    QTest::addColumn<QList<FeedNews>>("news");
    QTest::addColumn<QString>("summary"); // empty: no notice
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shows"); // the feed a click shows

    // Nothing to tell, either from an empty list or from feeds with zero new items, gives no
    // notice at all.
    QTest::newRow("nothing") << QList<FeedNews>{} << "" << "" << "";
    QTest::newRow("feeds without news") << QList<FeedNews>{news("A", 0), news("B", 0)} << ""
                                        << "" << "";
    QTest::newRow("one feed, three items")
        << QList<FeedNews>{news("Harbour News", 3, {"Ferry late", "Tide high", "Gulls"})}
        << "Harbour News: 3 new items" << "Ferry late\nTide high\nGulls"
        << "http://example.org/Harbour News";
    QTest::newRow("one item") << QList<FeedNews>{news("Daily", 1, {"Only one"})}
                              << "Daily: 1 new item" << "Only one" << "http://example.org/Daily";
    // Only the first three of five titles are listed, and a newline or a run of spaces inside a
    // title becomes one space: "One\nbroken  title" gives "One broken title".
    QTest::newRow("at most three titles, each on one line")
        << QList<FeedNews>{news("Daily", 5, {"One\nbroken  title", "Two", "Three", "Four", "Five"})}
        << "Daily: 5 new items" << "One broken title\nTwo\nThree" << "http://example.org/Daily";
    QTest::newRow("markup stays text")
        << QList<FeedNews>{news("Q&A", 1, {"<b>bold</b> & co"})} << "Q&A: 1 new item"
        << "<b>bold</b> & co" << "http://example.org/Q&A";
    QTest::newRow("one feed with news among others")
        << QList<FeedNews>{news("A", 0), news("B", 2, {"x", "y"}), news("C", 0)}
        << "B: 2 new items" << "x\ny" << "http://example.org/B";
    // Counts add up over the feeds with news: 1 + 4 = 5 items in 2 feeds, C left out; B, having
    // the most, comes first and is the one a click shows.
    QTest::newRow("several feeds: one summary, most news first")
        << QList<FeedNews>{news("A", 1, {"a"}), news("B", 4, {"b"}), news("C", 0)}
        << "5 new items in 2 feeds" << "B: 4 new items\nA: 1 new item" << "http://example.org/B";
    // E with 2 comes first; among equal counts the given order holds, A then B; the last two, C
    // and D, fold into "and 2 more feeds".
    QTest::newRow("many feeds")
        << QList<FeedNews>{news("A", 1), news("B", 1), news("C", 1), news("D", 1), news("E", 2)}
        << "6 new items in 5 feeds"
        << "E: 2 new items\nA: 1 new item\nB: 1 new item\nand 2 more feeds"
        << "http://example.org/E";
    // With four feeds of one item each, three are listed and the fourth becomes "and 1 more feed",
    // in the singular; the first of the ties, A, is the one shown.
    QTest::newRow("four feeds")
        << QList<FeedNews>{news("A", 1), news("B", 1), news("C", 1), news("D", 1)}
        << "4 new items in 4 feeds" << "A: 1 new item\nB: 1 new item\nC: 1 new item\nand 1 more feed"
        << "http://example.org/A";
}

void TestNotifier::compose()
{
    QFETCH(QList<FeedNews>, news);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    QFETCH(QString, shows);
    const std::optional<Notifier::Notice> notice = Notifier::compose(news);
    // A notice exists exactly when the row expects a summary.
    QCOMPARE(notice.has_value(), !summary.isEmpty());
    if (!notice)
        return;
    QCOMPARE(notice->summary, summary);
    QCOMPARE(notice->body, body);
    QCOMPARE(notice->address, shows);
}

QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_notifier.moc"
