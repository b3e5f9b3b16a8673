// Loads from the address box against the save question's own event loop: a load overtaken,
// called off or ended while a question waits never touches what a newer load owns.

#include "reader/view/FeedReaderView.h"
#include "support/FeedLoads.h"
#include "support/WindowHarness.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// How a round starts a second load while the first waits for its answer.
enum class Sequence { EnterTwice, EnterThenEscape, ArrowTwice };

} // namespace

Q_DECLARE_METATYPE(Sequence)

class TestLoadRace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundsAgainstTheQuestion_data();
    void roundsAgainstTheQuestion();
};

void TestLoadRace::roundsAgainstTheQuestion_data()
{
    QTest::addColumn<Sequence>("sequence");
    QTest::newRow("Enter twice") << Sequence::EnterTwice;
    QTest::newRow("Enter, then Escape") << Sequence::EnterThenEscape;
    QTest::newRow("arrow twice") << Sequence::ArrowTwice;
}

void TestLoadRace::roundsAgainstTheQuestion()
{
    QFETCH(Sequence, sequence);
    const int rounds = qEnvironmentVariableIntValue("TARNEL_RACE_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TARNEL_RACE_ROUNDS")
                           : 40;
    WindowHarness h;
    const QByteArray feed = fixture(QStringLiteral("feeds/three-items.xml"));
    LoopbackHttpServer::Answer held;
    held.body = feed;
    held.held = true;
    h.server.answer(QStringLiteral("/slow.xml"), held);
    LoopbackHttpServer::Answer page;
    page.body = "<html><head><title>x</title></head><body>no feed</body></html>";
    page.contentType = "text/html";
    h.server.answer(QStringLiteral("/page.html"), page);
    h.server.answer(QStringLiteral("/late.xml"), held);
    MainWindow& w = h.start();
    FeedReader& reader = w.reader().reader();
    QLineEdit* box = h.ui().addressBox;
    const QString slow = h.server.url(QStringLiteral("/slow.xml"));
    const QString late = h.server.url(QStringLiteral("/late.xml"));

    // While each question waits, a load that was held elsewhere is released and another load
    // starts and ends, as a feed handed over by a second start would.
    h.messages.whileShown = [&] {
        QSignalSpy ended(&reader, &FeedReader::loaded);
        w.openAddress(late);
        QTRY_VERIFY(h.server.count(QStringLiteral("/late.xml")) > 0);
        h.server.release(QStringLiteral("/late.xml"));
        QVERIFY(ended.wait(10000) || !ended.isEmpty());
        h.server.answer(QStringLiteral("/late.xml"), held);
    };

    const auto press = [&](Qt::Key key) { QTest::keyClick(box, key); };
    const auto start = [&](const QString& address) {
        box->setText(address);
        if (sequence == Sequence::ArrowTwice)
            QTest::mouseClick(h.ui().loadButton, Qt::LeftButton);
        else
            press(Qt::Key_Return);
    };

    for (int round = 0; round < rounds; ++round) {
        const int requests = h.server.count(QStringLiteral("/slow.xml"));
        start(slow);
        QTRY_VERIFY(h.server.count(QStringLiteral("/slow.xml")) > requests);
        switch (sequence) {
        case Sequence::EnterTwice:
        case Sequence::ArrowTwice:
            // The second load overtakes the first; both answers arrive, the first to no one.
            start(round % 2 ? slow : h.server.url(QStringLiteral("/page.html")));
            break;
        case Sequence::EnterThenEscape:
            press(Qt::Key_Escape);
            QVERIFY(!reader.isLoading());
            start(round % 2 ? slow : h.server.url(QStringLiteral("/page.html")));
            break;
        }
        h.server.release(QStringLiteral("/slow.xml"));
        QVERIFY(waitUntilLoaded(reader));
        // The question of the ended load, and a late answer inside it, have had their turn.
        QTest::qWait(0);
        QVERIFY(waitUntilLoaded(reader));
        h.server.answer(QStringLiteral("/slow.xml"), held);
    }
    QVERIFY(!h.messages.shown.isEmpty());
}

QTEST_MAIN(TestLoadRace)
#include "tst_loadrace.moc"
