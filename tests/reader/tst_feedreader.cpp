// Loading feeds from the address bar and showing items, through the real main window.

#include "reader/FeedReader.h"
#include "reader/view/FeedReaderView.h"
#include "support/WindowHarness.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

QByteArray feed(const QString& name)
{
    return readFile(testData(QStringLiteral("feeds/") + name));
}

QString line(const QByteArray& page, int number)
{
    return QString::fromUtf8(page.split('\n').value(number - 1)).chopped(1);
}

} // namespace

class TestFeedReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpWithEmptyRootShowsWelcomePage();
    void loadListsHeadlines_data();
    void loadListsHeadlines();
    void loadingTwiceListsOnce();
    void selectingHeadlineWritesAndShowsItsPage_data();
    void selectingHeadlineWritesAndShowsItsPage();
    void itemPageMatchesLayout();
    void addressBarEmptiesWhenFocused();
    void newestLoadWins();
    void listsMoreItemsThanSixteenBitsCount();
    void corpusFeedsLoadAndShow();
    void shutdownSetsMediumTextSize();
};

void TestFeedReader::startUpWithEmptyRootShowsWelcomePage()
{
    WindowHarness h;
    MainWindow& w = h.startShown();
    QCOMPARE(w.windowTitle(),
             QStringLiteral("Tarnel RSS from Velmora Software. (http://www.velmora.example/)"));
    QCOMPARE(h.news().address(), h.root.root().welcomePage());
    QCOMPARE(h.news().textSize(), 0);
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneRSS.html")),
             readFile(testData(QStringLiteral("pages/welcome-page.html"))));
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             readFile(testData(QStringLiteral("pages/empty-item-page.html"))));
    QCOMPARE(h.headlines(), QStringList{});
    QCOMPARE(h.ui().addressBox->text(), QStringLiteral("Type or paste RSS feed address here"));
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
}

void TestFeedReader::loadListsHeadlines_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("three items in document order")
        << "/three-items.xml"
        << QStringList{"- First headline", "- Second headline", "- Third headline"};
    QTest::newRow("items of several channels")
        << "/two-channels.xml" << QStringList{"- A one", "- A two", "- B one"};
    QTest::newRow("amp, first of two titles, untitled and empty titles go on")
        << "/item-cases.xml"
        << QStringList{"- Rain & Snow", "- Dated twice", "- No date", "- Empty date", "- ", "- ",
                       "- Last"};
    QTest::newRow("RDF lists nothing") << "/rdf.xml" << QStringList{};
    QTest::newRow("Atom lists nothing") << "/atom.xml" << QStringList{};
    QTest::newRow("not well-formed") << "/not-well-formed.xml" << QStringList{};
    QTest::newRow("HTTP 404") << "/missing.xml" << QStringList{};
    QTest::newRow("redirect followed")
        << "/moved" << QStringList{"- First headline", "- Second headline", "- Third headline"};
    QTest::newRow("slower than the time limit") << "/slow.xml" << QStringList{};
    QTest::newRow("unreachable address") << "http://127.0.0.1:1/feed.xml" << QStringList{};
    QTest::newRow("empty address") << "" << QStringList{};
    QTest::newRow("the hint text") << "Type or paste RSS feed address here" << QStringList{};
}

void TestFeedReader::loadListsHeadlines()
{
    QFETCH(QString, path);
    QFETCH(QStringList, expected);
    WindowHarness h;
    for (const QString& name :
         {QStringLiteral("three-items.xml"), QStringLiteral("two-channels.xml"),
          QStringLiteral("item-cases.xml"), QStringLiteral("rdf.xml"), QStringLiteral("atom.xml"),
          QStringLiteral("not-well-formed.xml")})
        h.server.answer(u'/' + name, feed(name));
    h.server.redirect(QStringLiteral("/moved"), h.server.url(QStringLiteral("/three-items.xml")));
    LoopbackHttpServer::Answer slow;
    slow.body = feed(QStringLiteral("three-items.xml"));
    slow.delayMs = 10000;
    h.server.answer(QStringLiteral("/slow.xml"), slow);
    h.loader.setLimits({.timeout = std::chrono::milliseconds(300)});
    h.start();

    const QString address = path.startsWith(u'/') ? h.server.url(path) : path;
    h.ui().addressBox->setText(address);
    QSignalSpy asked(&h.window().reader(), &FeedReaderView::saveQuestionDue);
    QTest::mouseClick(h.ui().loadButton, Qt::LeftButton);

    QCOMPARE(h.headlines(), expected);
    QCOMPARE(h.ui().headlineList->currentRow(), -1);
    QCOMPARE(h.window().reader().reader().itemNodes().size(), expected.size() + 1);
    QVERIFY(h.window().reader().reader().itemNodes().last().isNull());
    QCOMPARE(h.news().address(), QStringLiteral("about:blank"));
    QCOMPARE(h.window().reader().reader().currentItem(), ItemFields{});
    QCOMPARE(asked.count(), 1); // the load ran to its end, failed fetch or not
}

void TestFeedReader::loadingTwiceListsOnce()
{
    WindowHarness h;
    h.server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("two-channels.xml")));
    h.startShown();
    h.enterAddress(h.server.url(QStringLiteral("/f.xml")));
    QTest::keyClick(h.ui().addressBox, Qt::Key_Return);
    QCOMPARE(h.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(h.server.count(QStringLiteral("/f.xml")), 2);
}

void TestFeedReader::selectingHeadlineWritesAndShowsItsPage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("titleLine");
    QTest::addColumn<QString>("dateLine");
    QTest::addColumn<QString>("descriptionLine");
    const QString date = QStringLiteral(
        "<td><span class=\"style2\"><strong>Published Date:</strong> %1</span></td>");
    QTest::newRow("first of two titles, amp resolved")
        << 0 << "<title>Rain & Snow</title>" << date.arg("No Information") << "<td>d</td>";
    QTest::newRow("dc:date before a later pubDate")
        << 1 << "<title>Dated twice</title>" << date.arg("2026-12-01T10:00:00Z") << "<td>d</td>";
    QTest::newRow("no date") << 2 << "<title>No date</title>" << date.arg("No Information")
                             << "<td>d</td>";
    QTest::newRow("empty pubDate")
        << 3 << "<title>Empty date</title>" << date.arg("") << "<td>d</td>";
    QTest::newRow("no title") << 4 << "<title></title>" << date.arg("No Information")
                              << "<td>Only a description</td>";
    QTest::newRow("no link, no description")
        << 6 << "<title>Last</title>" << date.arg("No Information") << "<td></td>";
}

void TestFeedReader::selectingHeadlineWritesAndShowsItsPage()
{
    QFETCH(int, row);
    QFETCH(QString, titleLine);
    QFETCH(QString, dateLine);
    QFETCH(QString, descriptionLine);
    WindowHarness h;
    h.server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("item-cases.xml")));
    h.startShown();
    h.enterAddress(h.server.url(QStringLiteral("/f.xml")));

    const int shownBefore = h.news().history().size();
    WindowHarness::clickEntry(h.ui().headlineList, row);
    const QByteArray page = h.root.read(QStringLiteral("HTML/OstraneFeeds.html"));
    QCOMPARE(line(page, 3), titleLine);
    QCOMPARE(line(page, 22), dateLine);
    QCOMPARE(line(page, 26), descriptionLine);
    QCOMPARE(h.news().address(), h.root.root().itemPage());
    QCOMPARE(h.news().history().size(), shownBefore + 1);

    // Selecting by code shows the item again, also when it is the one already shown.
    h.window().reader().selectHeadline(row);
    QCOMPARE(h.news().history().size(), shownBefore + 2);
}

void TestFeedReader::itemPageMatchesLayout()
{
    WindowHarness h;
    h.server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("three-items.xml")));
    h.start();
    h.ui().addressBox->setText(h.server.url(QStringLiteral("/f.xml")));
    h.window().reader().loadFeed(h.ui().addressBox->text());
    h.window().reader().selectHeadline(0);
    QCOMPARE(h.root.read(QStringLiteral("HTML/OstraneFeeds.html")),
             readFile(testData(QStringLiteral("pages/first-item-page.html"))));
}

void TestFeedReader::addressBarEmptiesWhenFocused()
{
    WindowHarness h;
    h.server.answer(QStringLiteral("/f.xml"), feed(QStringLiteral("three-items.xml")));
    h.startShown();
    h.ui().addressBox->setText(h.server.url(QStringLiteral("/f.xml")));
    QTest::mouseClick(h.ui().loadButton, Qt::LeftButton);
    QCOMPARE(h.headlines().size(), 3);
    h.window().reader().selectHeadline(0);
    h.ui().savedFeedList->setFocus();

    // The click gives the box the focus, which empties it, and then loads the empty address.
    QTest::mouseClick(h.ui().addressBox, Qt::LeftButton);
    QCOMPARE(h.ui().addressBox->text(), QString());
    QCOMPARE(h.headlines(), QStringList{});
    QCOMPARE(h.news().address(), QStringLiteral("about:blank"));

    // Tabbing into the headline list with nothing selected shows no item.
    h.enterAddress(h.server.url(QStringLiteral("/f.xml")));
    const int shown = h.news().history().size();
    h.ui().headlineList->setFocus(Qt::TabFocusReason);
    QCOMPARE(h.news().history().size(), shown);
    QVERIFY(h.ui().headlineList->selectedItems().isEmpty());

    // Coming back to the window does not empty it.
    h.ui().addressBox->setText(QStringLiteral("kept"));
    h.ui().addressBox->clearFocus();
    h.ui().addressBox->setFocus(Qt::ActiveWindowFocusReason);
    QCOMPARE(h.ui().addressBox->text(), QStringLiteral("kept"));
}

void TestFeedReader::newestLoadWins()
{
    WindowHarness h;
    LoopbackHttpServer::Answer slow;
    slow.body = feed(QStringLiteral("three-items.xml"));
    slow.delayMs = 400;
    h.server.answer(QStringLiteral("/slow.xml"), slow);
    h.server.answer(QStringLiteral("/fast.xml"), feed(QStringLiteral("two-channels.xml")));
    h.start();
    QSignalSpy asked(&h.window().reader(), &FeedReaderView::saveQuestionDue);

    // While the slow load waits, a second load starts from inside it and finishes first.
    h.ui().addressBox->setText(h.server.url(QStringLiteral("/slow.xml")));
    QTimer::singleShot(100, &h.window(), [&] {
        h.ui().addressBox->setText(h.server.url(QStringLiteral("/fast.xml")));
        h.ui().loadButton->click();
        h.window().reader().selectHeadline(1);
    });
    h.ui().loadButton->click();

    QCOMPARE(h.server.count(QStringLiteral("/slow.xml")), 1);
    QCOMPARE(h.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    QCOMPARE(h.ui().headlineList->currentRow(), 1);
    QCOMPARE(h.window().reader().reader().currentItem().title, QStringLiteral("A two"));
    QCOMPARE(h.news().address(), h.root.root().itemPage());
    QCOMPARE(asked.count(), 1); // only the load that won asks to be saved
}

void TestFeedReader::listsMoreItemsThanSixteenBitsCount()
{
    constexpr int Items = 40000;
    QByteArray xml = "<rss><channel>";
    for (int i = 0; i < Items; ++i)
        xml += "<item><title>t" + QByteArray::number(i) + "</title><link>l</link></item>";
    xml += "</channel></rss>";
    WindowHarness h;
    h.root.write(QStringLiteral("big.xml"), xml);
    h.start();
    h.ui().addressBox->setText(h.root.path(QStringLiteral("big.xml")));
    h.window().reader().loadFeed(h.ui().addressBox->text());
    QCOMPARE(h.ui().headlineList->count(), Items);
    h.window().reader().selectHeadline(Items - 1);
    QCOMPARE(h.window().reader().reader().currentItem().title, QStringLiteral("t39999"));
}

void TestFeedReader::corpusFeedsLoadAndShow()
{
    // Real-world feeds of every kind, well-formed or not: each loads, and its first item shows.
    QDirIterator files(corpusDir() + QStringLiteral("/feeds"), QDir::Files,
                       QDirIterator::Subdirectories);
    if (!files.hasNext())
        QSKIP("the shared feed corpus is not beside this checkout");
    WindowHarness h;
    h.start();
    int shown = 0;
    while (files.hasNext()) {
        h.ui().addressBox->setText(files.next());
        QCOMPARE(h.window().reader().loadFeed(h.ui().addressBox->text()),
                 FeedReader::LoadOutcome::Completed);
        if (h.ui().headlineList->count() > 0) {
            h.window().reader().selectHeadline(0);
            QCOMPARE(h.news().address(), h.root.root().itemPage());
            ++shown;
        }
    }
    QVERIFY(shown > 0);
}

void TestFeedReader::shutdownSetsMediumTextSize()
{
    WindowHarness h;
    h.startShown();
    QCOMPARE(h.news().textSize(), 0);
    h.window().close();
    QCOMPARE(h.news().textSize(), 2);
    QVERIFY(!h.window().isVisible());
}

QTEST_MAIN(TestFeedReader)
#include "tst_feedreader.moc"
