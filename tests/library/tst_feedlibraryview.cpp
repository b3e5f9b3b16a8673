// Saved feeds through the real main window: opening them, the save question, the save and
// rename dialogs, deleting, and the toolbar that reaches them.

#include "core/Maker.h"
#include "library/view/FeedLibraryView.h"
#include "reader/view/FeedReaderView.h"
#include "support/WindowHarness.h"
#include "web/view/AboutWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

using Answer = MessageBoxes::Answer;
// Answer is used as a QTest data column in saveQuestion_data and deleteFeed_data, which requires a
// registered metatype.
Q_DECLARE_METATYPE(MessageBoxes::Answer)

namespace {

// Each expected box is written the way boxes() formats it: title, text, icon, buttons. This one is
// the question asked after an unsaved address has loaded.
const QString Question = QStringLiteral("Tarnel Rss | Save this Feed? | information | yes-no");
const QString NoFeedToSave =
    QStringLiteral("No feed to save. | No RSS feed to save. | information | ok");
const QString NoFileSelected = QStringLiteral(
    "No file selected | You must select a file before you can rename one. | information | ok");
const QString NoFeedToDelete =
    QStringLiteral("Cannot delete. | No feed to delete. | information | ok");
// These three carry the same title and text that FeedLibrary::wordsFor gives for BlankName,
// AlreadyExists and BadName, shown with the information icon and an OK button.
const QString BlankName =
    QStringLiteral("Save error | Warning: File Name must not be blank! | information | ok");
const QString Exists = QStringLiteral(
    "File already exists | File already exists, Please choose another name! | information | ok");
const QString BadName =
    QStringLiteral("Bad file name | Bad file name, please choose another name! | information | ok");

QString confirmDelete(const QString& name)
{
    // The question names the feed as it is listed, and it is the only box here with the question
    // icon.
    return QStringLiteral(
               "Confirm delete | Are you sure you want to delete %1? | question | yes-no")
        .arg(name);
}

// The message boxes shown so far, one line each: title, text, icon, buttons.
QStringList boxes(const WindowHarness& h)
{
    QStringList out;
    // Relies on RecordingMessageBoxes keeping every shown box in order. Any icon other than
    // Question prints as information, and any buttons other than YesNo print as ok.
    for (const RecordingMessageBoxes::Shown& s : h.messages.shown)
        out.append(QStringLiteral("%1 | %2 | %3 | %4")
                       .arg(s.title, s.text,
                            s.icon == MessageBoxes::Icon::Question ? "question" : "information",
                            s.buttons == MessageBoxes::Buttons::YesNo ? "yes-no" : "ok"));
    return out;
}

QString withServer(const WindowHarness& h, QString text)
{
    // Every "%1" is replaced, not just the first one. For example, "%1/one.xml" becomes the
    // server's base followed by "/one.xml".
    return text.replace(QStringLiteral("%1"), h.server.base());
}

// Serves the feed fixtures and lays out the data root: "path=content" for a file, "path/" for
// a folder; "%1" in a content stands for the loopback server.
void prepare(WindowHarness& h, const QStringList& entries)
{
    // These two fixtures are served in every test that calls prepare, whether or not an entry
    // points at them.
    h.server.answer(QStringLiteral("/one.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    h.server.answer(QStringLiteral("/two.xml"), fixture(QStringLiteral("feeds/two-channels.xml")));
    for (const QString& entry : entries) {
        // A trailing slash makes a folder, including its parents, under the data root.
        if (entry.endsWith(u'/'))
            QDir().mkpath(h.root.path(entry));
        else
            h.root.write(entry.section(u'=', 0, 0), withServer(h, entry.section(u'=', 1)).toUtf8());
    }
}

QStringList withServer(const WindowHarness& h, QStringList lines)
{
    // The list is sorted so that it can be compared with feedFolderState without regard to the
    // order the entries were written in.
    for (QString& line : lines)
        line = withServer(h, line);
    lines.sort();
    return lines;
}

// The feeds fetched so far, oldest first; the weather panel's requests are left out.
QStringList feedRequests(const WindowHarness& h)
{
    QStringList out = h.server.requests();
    // Only targets containing ".xml" are kept, so "/one.xml?a" counts as a feed fetch.
    out.removeIf([](const QString& target) { return !target.contains(QLatin1StringView(".xml")); });
    return out;
}

template <class Window> QList<Window*> openWindows()
{
    QList<Window*> out;
    // Only visible top-level widgets of the class are counted. A dialog that is hidden but not yet
    // destroyed does not count.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible())
            out.append(window);
    return out;
}

void runCommand(WindowHarness& h, const QString& key)
{
    QAction* action = h.window().toolbarAction(key);
    // QVERIFY in a void helper only returns from the helper. The failure is still recorded, but
    // the calling test carries on.
    QVERIFY(action);
    action->trigger();
}

QString selectedName(WindowHarness& h)
{
    // This is an empty string when no feed is selected, which is what the tests compare against
    // after a delete.
    return h.window().library().selectedName();
}

} // namespace

class TestFeedLibraryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startUpOpensFirstSavedFeed_data();
    void startUpOpensFirstSavedFeed();
    void windowAnswersWhileTheFirstFeedLoads();
    void selectingSavedFeed_data();
    void selectingSavedFeed();
    void arrowKeysOpenEachFeedOnce();
    void lookAlikeNamesAreTwoFeeds();
    void saveQuestion_data();
    void saveQuestion();
    void saveQuestionBelongsToItsLoad();
    void savedAddressIsSelectedNotAskedAbout();
    void hintIsNeverSaved();
    void clicksOnTheList();
    void keysOnTheList();
    void saveDialog_data();
    void saveDialog();
    void renameDialog_data();
    void renameDialog();
    void deleteFeed_data();
    void deleteFeed();
    void toolbarRoutesByKeyIgnoringCase_data();
    void toolbarRoutesByKeyIgnoringCase();
    void dialogLayout_data();
    void dialogLayout();
    void dialogsStaySingleAndModeless();
    void cancelAndEscapeCloseAndNextOpeningStartsAfresh_data();
    void cancelAndEscapeCloseAndNextOpeningStartsAfresh();
    void dialogOutlivesMainWindow();
};

void TestFeedLibraryView::startUpOpensFirstSavedFeed_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("headlines");
    // Which page the news view is expected to show after start-up.
    QTest::addColumn<QString>("page"); // "welcome", "item", "reason" or "blank"
    const QString hint;                // the box stays empty; its hint is no text
    QTest::newRow("no feed folder: made, nothing opened")
        << QStringList{} << QStringList{} << hint << QStringList{} << "welcome";
    QTest::newRow("empty feed folder")
        << QStringList{"RSS/"} << QStringList{} << hint << QStringList{} << "welcome";
    // Alpha is listed before beta, so the listing ignores case. The .hidden file and the Sub
    // folder are not listed, and only the first listed feed is fetched.
    QTest::newRow("first in name order ignoring case, hidden and folders left out")
        << QStringList{"RSS/beta=%1/two.xml\r\n", "RSS/Alpha=%1/one.xml\r\n",
                       "RSS/.hidden=%1/two.xml\r\n", "RSS/Sub/"}
        << QStringList{"Alpha", "beta"} << "%1/one.xml"
        << QStringList{"- First headline", "- Second headline", "- Third headline"} << "item";
    // The failing feed is still listed and its address fills the box. The news view shows the item
    // page, which also explains why nothing is listed.
    QTest::newRow("first feed cannot be fetched: why shows")
        << QStringList{"RSS/a=%1/missing.xml\r\n", "RSS/b=%1/one.xml\r\n"} << QStringList{"a", "b"}
        << "%1/missing.xml" << QStringList{} << "reason";
    // Here RSS is a file, so nothing is listed. The existence check further down passes for this
    // file, because QFileInfo::exists is true for a file as well as a folder.
    QTest::newRow("a file where the folder should be")
        << QStringList{"RSS=%1/one.xml\r\n"} << QStringList{} << hint << QStringList{} << "welcome";
}

void TestFeedLibraryView::startUpOpensFirstSavedFeed()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QFETCH(QString, address);
    QFETCH(QStringList, headlines);
    QFETCH(QString, page);
    WindowHarness h;
    prepare(h, entries);
    h.startShown();

    // The title names the feed shown.
    QCOMPARE(h.window().windowTitle(), listed.isEmpty()
                                           ? Maker::longCaption()
                                           : listed.first() + " - " + Maker::longCaption());
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), listed);
    // QStringList::value(0) gives an empty string when nothing is listed, matching "no selection".
    QCOMPARE(selectedName(h), listed.value(0));
    QCOMPARE(h.ui().addressBox->text(), withServer(h, address));
    QCOMPARE(h.headlines(), headlines);
    // With no headlines, no row is current (-1). Otherwise the first headline is the current row.
    QCOMPARE(h.ui().headlineList->currentRow(), headlines.isEmpty() ? -1 : 0);
    // The page of an item and the page that says why a feed lists nothing share a file.
    const QString shown = page == QLatin1StringView("welcome") ? h.root.root().welcomePage()
                          : page == QLatin1StringView("item") || page == QLatin1StringView("reason")
                              ? h.root.root().itemPage()
                              : QStringLiteral("about:blank");
    QCOMPARE(h.news().address(), shown);
    if (!headlines.isEmpty())
        QCOMPARE(h.window().reader().reader().currentItem().title,
                 QStringLiteral("First headline"));
    QVERIFY(QFileInfo(h.root.path(QStringLiteral("RSS"))).exists());
    // At start-up only the first listed feed is fetched, and no row lists two.xml first.
    QCOMPARE(h.server.count(QStringLiteral("/two.xml")), 0);
    // Focus lands on the saved feed list, so keys such as Down, F2 and Delete reach it at once, as
    // keysOnTheList relies on.
    QCOMPARE(QApplication::focusWidget(), h.ui().savedFeedList);
    QCOMPARE(boxes(h), QStringList{}); // no save question after opening a saved feed
}

void TestFeedLibraryView::windowAnswersWhileTheFirstFeedLoads()
{
    WindowHarness h;
    LoopbackHttpServer::Answer held;
    held.body = fixture(QStringLiteral("feeds/three-items.xml"));
    // A held answer is withheld by the server until release is called for its path, which keeps
    // the first feed loading.
    held.held = true;
    h.server.answer(QStringLiteral("/held.xml"), held);
    prepare(h, {"RSS/a=%1/held.xml\r\n", "RSS/b=%1/two.xml\r\n"});
    h.create();
    h.window().show();
    // Waits until the request has actually reached the server, so that the load is known to be
    // under way.
    QTRY_COMPARE(h.server.count(QStringLiteral("/held.xml")), 1);

    // The window is up, the welcome page on screen, and answers while the first saved feed's
    // answer is held.
    QVERIFY(h.window().reader().reader().isLoading());
    QCOMPARE(h.news().address(), h.root.root().welcomePage());
    // While the load runs, the headline list shows a busy cursor. The last check puts it back to
    // the arrow.
    QCOMPARE(h.ui().headlineList->viewport()->cursor().shape(), Qt::BusyCursor);
    // The toolbar still works during the load: Help and About opens its window.
    h.window().toolbarAction(QStringLiteral("Help and About"))->trigger();
    QVERIFY(h.window().about().window() && h.window().about().window()->isVisible());
    h.window().about().window()->close();

    // Once the answer comes, the feed is listed and its first item shows.
    h.server.release(QStringLiteral("/held.xml"));
    h.waitForFeed();
    QCOMPARE(h.headlines().size(), 3);
    QCOMPARE(h.ui().headlineList->currentRow(), 0);
    QCOMPARE(h.news().address(), h.root.root().itemPage());
    QCOMPARE(h.ui().headlineList->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(boxes(h), QStringList{});
}

void TestFeedLibraryView::selectingSavedFeed_data()
{
    // A null QByteArray() and an empty QByteArray("") are different rows. A null one removes the
    // file, while an empty one writes a zero-length file.
    QTest::addColumn<QByteArray>("content"); // null: the file is gone by the time it is clicked
    QTest::addColumn<QString>("address");    // what the address bar shows afterwards
    QTest::addColumn<QStringList>("headlines");
    const QString before = QStringLiteral("%1/one.xml");
    const QStringList beforeHeadlines{"- First headline", "- Second headline", "- Third headline"};
    // Only the first line is used, trimmed, so one.xml on the second line is never fetched.
    QTest::newRow("spaces around, further lines ignored")
        << QByteArray("  %1/two.xml  \r\n%1/one.xml\r\n") << "%1/two.xml"
        << QStringList{"- A one", "- A two", "- B one"};
    // A file holding only CR LF empties the address box and the headline list.
    QTest::newRow("only CR LF: empty address, nothing listed")
        << QByteArray("\r\n") << "" << QStringList{};
    // A zero-length or missing file leaves the previous feed's address and headlines in place.
    QTest::newRow("empty file: nothing changes") << QByteArray("") << before << beforeHeadlines;
    QTest::newRow("file gone: nothing changes") << QByteArray() << before << beforeHeadlines;
}

void TestFeedLibraryView::selectingSavedFeed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, address);
    QFETCH(QStringList, headlines);
    WindowHarness h;
    // Feed b starts as an empty file. Each row then rewrites or removes it after start-up, before
    // it is clicked.
    prepare(h, {"RSS/a=%1/one.xml\r\n", "RSS/b="});
    h.startShown();
    if (content.isNull())
        QVERIFY(QFile::remove(h.root.path(QStringLiteral("RSS/b"))));
    else
        h.root.write(QStringLiteral("RSS/b"), withServer(h, QString::fromUtf8(content)).toUtf8());
    // The title is overwritten first, so the comparison below shows that the click sets it again.
    h.window().setWindowTitle(QStringLiteral("changed"));
    const qsizetype requestsBefore = feedRequests(h).size();
    // Only the first row fetches a feed, and only that feed has "- A one" as its first headline.
    const bool loads = !headlines.isEmpty() && headlines.first() == QLatin1StringView("- A one");

    h.clickEntry(h.ui().savedFeedList, 1);

    // Set before the file is read; the feed's name comes before it once it has an address.
    QCOMPARE(h.window().windowTitle(),
             content.isEmpty() ? Maker::longCaption() : "b - " + Maker::longCaption());
    QCOMPARE(selectedName(h), QStringLiteral("b"));
    QCOMPARE(h.ui().addressBox->text(), withServer(h, address));
    QCOMPARE(h.headlines(), headlines);
    // Exactly one extra fetch for the row that loads, and none for the others.
    QCOMPARE(feedRequests(h).size(), requestsBefore + (loads ? 1 : 0));
    if (loads) {
        QCOMPARE(h.ui().headlineList->currentRow(), 0);
        QCOMPARE(h.window().reader().reader().currentItem().title, QStringLiteral("A one"));
    }
    QCOMPARE(boxes(h), QStringList{});
}

void TestFeedLibraryView::arrowKeysOpenEachFeedOnce()
{
    WindowHarness h;
    // Three distinct addresses, so each feed's fetch shows up separately in feedRequests.
    prepare(h, {"RSS/a=%1/one.xml?a\r\n", "RSS/b=%1/one.xml?b\r\n", "RSS/c=%1/one.xml?c\r\n"});
    h.startShown();
    QCOMPARE(feedRequests(h), QStringList{"/one.xml?a"});

    // Each Down moves the selection one entry and fetches that feed exactly once. waitForFeed lets
    // each load finish before the next key.
    QTest::keyClick(h.ui().savedFeedList, Qt::Key_Down);
    h.waitForFeed();
    QTest::keyClick(h.ui().savedFeedList, Qt::Key_Down);
    h.waitForFeed();
    QCOMPARE(feedRequests(h), (QStringList{"/one.xml?a", "/one.xml?b", "/one.xml?c"}));
    QCOMPARE(h.ui().addressBox->text(), h.server.url(QStringLiteral("/one.xml?c")));

    // After a delete nothing is selected; the list getting the focus back opens nothing.
    h.messages.answers = {Answer::Yes};
    runCommand(h, QStringLiteral("Delete Feed"));
    QCOMPARE(selectedName(h), QString());
    // Moving the focus away and back would reopen a feed if gaining focus opened the selection.
    // The request count shows that it does not.
    h.ui().headlineList->setFocus(Qt::TabFocusReason);
    h.ui().savedFeedList->setFocus(Qt::TabFocusReason);
    QCOMPARE(feedRequests(h).size(), 3);
    QTest::keyClick(h.ui().savedFeedList, Qt::Key_Down);
    h.waitForFeed();
    QCOMPARE(feedRequests(h).size(), 4); // the arrow key selects, and that opens a feed
}

void TestFeedLibraryView::lookAlikeNamesAreTwoFeeds()
{
    // One name holds a byte that is no UTF-8, the other U+FFFD itself: both show the same.
    WindowHarness h;
    prepare(h, {});
    // These bytes are the UTF-8 form of U+FFFD, while the stray 0xFF byte in the next name is no
    // UTF-8 and also shows as U+FFFD.
    const QByteArray written("bad\xef\xbf\xbdname");
    const QByteArray stray("bad\xffname");
    h.root.writeRaw(QStringLiteral("RSS"), written, h.server.url("/one.xml").toUtf8() + "\r\n");
    h.root.writeRaw(QStringLiteral("RSS"), stray, h.server.url("/two.xml").toUtf8() + "\r\n");
    h.startShown();
    const QString look = QStringLiteral("bad\uFFFDname");
    // Both names are listed with the same text. The first entry's feed is the one opened, because
    // the box shows one.xml.
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), (QStringList{look, look}));
    QCOMPARE(h.ui().addressBox->text(), h.server.url(QStringLiteral("/one.xml")));

    // Clicking the second entry opens the stray name's feed, two.xml. The entry is told apart by
    // its file, not by its shown text.
    h.clickEntry(h.ui().savedFeedList, 1);
    QCOMPARE(h.ui().addressBox->text(), h.server.url(QStringLiteral("/two.xml")));
    QCOMPARE(h.headlines(), (QStringList{"- A one", "- A two", "- B one"}));

    h.messages.answers = {Answer::Yes};
    runCommand(h, QStringLiteral("Delete Feed"));
    QCOMPARE(boxes(h), QStringList{confirmDelete(look)});
    // rawNames compares the bytes of the names on disk. The stray name was deleted, and the file
    // written with U+FFFD is left.
    QCOMPARE(h.root.rawNames(QStringLiteral("RSS")), QList<QByteArray>{written});
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), QStringList{look});

    h.clickEntry(h.ui().savedFeedList, 0);
    runCommand(h, QStringLiteral("Rename Feed"));
    // The remaining look-alike entry is selected by the click above, so Rename reaches the file
    // behind it.
    QPointer<RenameFeedDialog> dialog = h.window().library().renameDialog();
    QVERIFY(dialog);
    dialog->nameBox()->setText(QStringLiteral("good name"));
    QTest::keyClick(dialog->nameBox(), Qt::Key_Return);
    // The rename goes from the raw bytes on disk to a plain name.
    QCOMPARE(h.root.rawNames(QStringLiteral("RSS")), QList<QByteArray>{"good name"});
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), QStringList{"good name"});
}

void TestFeedLibraryView::saveQuestion_data()
{
    QTest::addColumn<bool>("byEnter"); // else the load button
    QTest::addColumn<QString>("address");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("expected");
    // A null QString means the save dialog is not expected to open. Answering No asks the question
    // but opens no dialog.
    QTest::addColumn<QString>("offered"); // the name box when the dialog opens; null: it does not
    QTest::newRow("Enter, No") << true << "%1/one.xml" << Answer::No << QStringList{Question}
                               << QString();
    QTest::newRow("button, Yes: the feed's title is offered")
        << false << "%1/one.xml" << Answer::Yes << QStringList{Question} << "Three items";
    // The channel title " News at 10: Sport &amp; more... " comes out as "News at 10 Sport &
    // more": the entity is decoded, the colon and trailing dots are dropped, and the ends are
    // trimmed.
    QTest::newRow("a title no name may hold is made fit")
        << true << "%1/odd-title.xml" << Answer::Yes << QStringList{Question}
        << "News at 10 Sport & more";
    QTest::newRow("a feed without items may be saved too")
        << true << "%1/empty.xml" << Answer::Yes << QStringList{Question} << "Nothing yet";
    // An empty box loads nothing, so no question is asked and the queued answer goes unused.
    QTest::newRow("Enter on an empty box: nothing loads, nothing is asked")
        << true << "" << Answer::Yes << QStringList{} << QString();
    QTest::newRow("a feed that is not there: nothing is asked")
        << true << "%1/missing.xml" << Answer::Yes << QStringList{} << QString();
    QTest::newRow("a web page without a feed: nothing is asked")
        << false << "%1/page.html" << Answer::Yes << QStringList{} << QString();
    // The hint text typed in as real text is not a feed, so nothing is asked.
    QTest::newRow("the hint typed as text is no address: nothing is asked")
        << false << "Type or paste RSS feed address here" << Answer::Yes << QStringList{}
        << QString();
}

void TestFeedLibraryView::saveQuestion()
{
    QFETCH(bool, byEnter);
    QFETCH(QString, address);
    QFETCH(Answer, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, offered);
    WindowHarness h;
    prepare(h, {});
    h.server.answer(QStringLiteral("/odd-title.xml"),
                    "<rss><channel><title> News at 10: Sport &amp; more... </title>"
                    "<item><title>x</title></item></channel></rss>");
    h.server.answer(QStringLiteral("/empty.xml"),
                    fixture(QStringLiteral("feeds/empty-channel.xml")));
    h.server.answer(QStringLiteral("/page.html"),
                    fixture(QStringLiteral("pages/welcome-page.html")));
    h.startShown();
    // The answer is queued before the load, so the question is answered as soon as it is shown.
    h.messages.answers = {answer};
    if (byEnter) {
        h.enterAddress(withServer(h, address));
    } else {
        // The button path sets the text and clicks Load, then waits for the feed itself. The Enter
        // path goes through enterAddress instead.
        h.ui().addressBox->setText(withServer(h, address));
        QTest::mouseClick(h.ui().loadButton, Qt::LeftButton);
        h.waitForFeed();
    }
    QCOMPARE(boxes(h), expected);
    // The save dialog opens only after a Yes.
    QCOMPARE(openWindows<SaveFeedDialog>().size(), offered.isNull() ? 0 : 1);
    if (!offered.isNull()) {
        QLineEdit* name = h.window().library().saveDialog()->nameBox();
        QCOMPARE(name->text(), offered);
        // The whole offered name is selected.
        QCOMPARE(name->selectedText(), offered); // typing replaces it
    }
    QCOMPARE(h.root.feedFolderState(), QStringList{}); // the question itself saves nothing
}

void TestFeedLibraryView::savedAddressIsSelectedNotAskedAbout()
{
    WindowHarness h;
    // The spaces around beta's address show that a typed address matches a saved one after
    // trimming.
    prepare(h, {"RSS/alpha=%1/one.xml\r\n", "RSS/beta=  %1/two.xml  \r\n"});
    h.startShown();
    QCOMPARE(selectedName(h), QStringLiteral("alpha"));

    // Another address from the box: the highlight goes, as it names another feed.
    h.server.answer(QStringLiteral("/other.xml"), fixture(QStringLiteral("feeds/three-items.xml")));
    h.enterAddress(h.server.url(QStringLiteral("/other.xml")));
    // An address that is not saved gets the one save question and clears the selection.
    QCOMPARE(boxes(h), QStringList{Question});
    QCOMPARE(selectedName(h), QString());
    QCOMPARE(h.ui().savedFeedList->currentItem(), nullptr);

    // A saved feed's address typed in: its entry is selected once it is read, and nothing asked.
    const int requests = h.server.count(QStringLiteral("/two.xml"));
    h.enterAddress(h.server.url(QStringLiteral("/two.xml")));
    // Still just the one question: typing a saved feed's address selects its entry instead of
    // asking.
    QCOMPARE(boxes(h), QStringList{Question});
    QCOMPARE(selectedName(h), QStringLiteral("beta"));
    // Exactly one fetch for the Enter, so selecting the entry fetches nothing more.
    QCOMPARE(h.server.count(QStringLiteral("/two.xml")), requests + 1); // selecting loads nothing

    // The address of the feed that is selected keeps its highlight.
    h.enterAddress(h.server.url(QStringLiteral("/two.xml")));
    QCOMPARE(selectedName(h), QStringLiteral("beta"));
    QCOMPARE(boxes(h), QStringList{Question});

    // An address handed over from outside clears it as well, unless it is the selected feed's.
    h.window().openAddress(h.server.url(QStringLiteral("/two.xml")));
    h.waitForFeed();
    QCOMPARE(selectedName(h), QStringLiteral("beta"));
    h.window().openAddress(h.server.url(QStringLiteral("/other.xml")));
    h.waitForFeed();
    QCOMPARE(selectedName(h), QString());
    QCOMPARE(boxes(h), QStringList{Question}); // a hand-over asks nothing
}

void TestFeedLibraryView::hintIsNeverSaved()
{
    // A fresh address bar shows its hint and holds nothing: Save has nothing to save.
    WindowHarness h;
    prepare(h, {});
    h.startShown();
    // The hint is only placeholder text. The box's own text stays empty, which is why Save finds
    // nothing.
    QVERIFY(!h.ui().addressBox->placeholderText().isEmpty());
    runCommand(h, QStringLiteral("Save"));
    QCOMPARE(boxes(h), QStringList{NoFeedToSave});
    QCOMPARE(openWindows<SaveFeedDialog>().size(), 0);
    QCOMPARE(h.root.feedFolderState(), QStringList{});
}

void TestFeedLibraryView::clicksOnTheList()
{
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n", "RSS/beta=%1/two.xml\r\n"});
    h.startShown();
    QListWidget* list = h.ui().savedFeedList;
    QCOMPARE(feedRequests(h), QStringList{"/one.xml"});

    // A click on the highlighted feed loads it again and shows its first item.
    h.window().reader().selectHeadline(2);
    h.clickEntry(list, 0);
    // Clicking the entry that is already selected fetches its feed again.
    QCOMPARE(feedRequests(h), (QStringList{"/one.xml", "/one.xml"}));
    QCOMPARE(h.ui().headlineList->currentRow(), 0);
    // A double click on another feed loads it once.
    const QRect second = list->visualItemRect(list->item(1));
    // A double click fetches the other feed once, not once per click.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    h.waitForFeed();
    QCOMPARE(feedRequests(h), (QStringList{"/one.xml", "/one.xml", "/two.xml"}));

    // A right click on another feed opens the menu and selects nothing, loads nothing.
    // The menu runs its own loop: a timer closes it once it shows.
    bool menuOpened = false;
    QTimer poll;
    // The menu's exec blocks in its own loop. This timer, polling every 10 ms from inside that
    // loop, closes the popup so the test can go on.
    connect(&poll, &QTimer::timeout, this, [&] {
        if (QWidget* menu = QApplication::activePopupWidget()) {
            menuOpened = true;
            menu->close();
        }
    });
    poll.start(10);
    const QPoint onAlpha = list->visualItemRect(list->item(0)).center();
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, onAlpha);
    // The window system follows a right press with the menu's own event.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, onAlpha,
                           list->viewport()->mapToGlobal(onAlpha));
    QApplication::sendEvent(list->viewport(), &menu);
    QVERIFY(menuOpened);
    poll.stop();
    // beta stays selected from the double click, and the right click on alpha changed nothing.
    QCOMPARE(selectedName(h), QStringLiteral("beta"));
    QCOMPARE(feedRequests(h).size(), 3);
    QVERIFY(!h.window().reader().reader().isLoading());
}

void TestFeedLibraryView::keysOnTheList()
{
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n", "RSS/beta=%1/two.xml\r\n"});
    h.startShown();
    QListWidget* list = h.ui().savedFeedList;
    QCOMPARE(QApplication::focusWidget(), list);

    // F2 renames the selected feed, its name offered.
    QTest::keyClick(list, Qt::Key_F2);
    QPointer<RenameFeedDialog> rename = h.window().library().renameDialog();
    QVERIFY(rename && rename->isVisible());
    QCOMPARE(rename->nameBox()->text(), QStringLiteral("alpha"));
    QCOMPARE(rename->nameBox()->selectedText(), QStringLiteral("alpha"));
    QTest::keyClick(rename->nameBox(), Qt::Key_Escape);
    // The dialog is destroyed a little after Escape. QTRY waits until the QPointer has gone null.
    QTRY_VERIFY(!rename);

    // Delete asks first, as the toolbar's button does.
    h.messages.answers = {Answer::No, Answer::Yes};
    // The rename dialog took activation, so the main window is activated again before its list
    // gets keys.
    h.window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&h.window()));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(boxes(h), QStringList{confirmDelete("alpha")});
    QCOMPARE(h.root.feedFolderState().size(), 2);
    QTest::keyClick(list, Qt::Key_Delete);
    // withServer sorts and fills in the server, matching the form of feedFolderState.
    QCOMPARE(h.root.feedFolderState(), withServer(h, QStringList{"beta=%1/two.xml\r\n"}));

    // With nothing selected they say so.
    QTest::keyClick(list, Qt::Key_F2);
    QTest::keyClick(list, Qt::Key_Delete);
    // After the delete nothing is selected. mid(2) skips the two confirmations, leaving the two
    // refusals in the order of the keys.
    QCOMPARE(boxes(h).mid(2), (QStringList{NoFileSelected, NoFeedToDelete}));
}

void TestFeedLibraryView::saveQuestionBelongsToItsLoad()
{
    WindowHarness h;
    LoopbackHttpServer::Answer slow;
    slow.body = fixture(QStringLiteral("feeds/three-items.xml"));
    slow.held = true;
    h.server.answer(QStringLiteral("/slow.xml"), slow);
    // Both paths share one held answer, and each is released separately.
    h.server.answer(QStringLiteral("/slower.xml"), slow);
    prepare(h, {"RSS/a=%1/one.xml\r\n", "RSS/b=%1/two.xml\r\n"});
    h.startShown();
    QSignalSpy requested(&h.server, &LoopbackHttpServer::requestReceived);
    // Unlike enterAddress, this returns straight after Return without waiting for the load, so a
    // second action can overtake it.
    const auto enterWithoutWaiting = [&](const QString& address) {
        h.ui().addressBox->setText(address);
        QTest::keyClick(h.ui().addressBox, Qt::Key_Return);
    };

    // Enter on a slow address, then a click on a saved feed while it loads: the click acts at
    // once, its feed shows, and the overtaken load asks nothing, even once its answer comes.
    enterWithoutWaiting(h.server.url(QStringLiteral("/slow.xml")));
    // Waits until the slow request has reached the server, so the load is truly running when the
    // click comes.
    QVERIFY(requested.wait());
    // two.xml is not held, so b's feed shows at once and the slow load is overtaken.
    h.clickEntry(h.ui().savedFeedList, 1);
    QCOMPARE(h.headlines(), (QStringList{"- A one", "- A two", "- B one"}));
    h.server.release(QStringLiteral("/slow.xml"));
    // Gives the released slow answer time to arrive. The empty box list then shows that it asked
    // nothing.
    QTest::qWait(100);
    QCOMPARE(boxes(h), QStringList{});
    QCOMPARE(h.ui().addressBox->text(), h.server.url(QStringLiteral("/two.xml")));

    // Another address typed while a load runs: Yes saves the address that loaded.
    enterWithoutWaiting(h.server.url(QStringLiteral("/slower.xml")));
    QVERIFY(requested.wait());
    // The box is changed while slower.xml is still held, and the saved address below shows which
    // one the question belongs to.
    h.ui().addressBox->setText(h.server.url(QStringLiteral("/typed-meanwhile.xml")));
    h.messages.answers = {Answer::Yes};
    h.server.release(QStringLiteral("/slower.xml"));
    h.waitForFeed();
    QCOMPARE(boxes(h), QStringList{Question});
    QPointer<SaveFeedDialog> dialog = h.window().library().saveDialog();
    QVERIFY(dialog);
    dialog->nameBox()->setText(QStringLiteral("slower"));
    QTest::keyClick(dialog->nameBox(), Qt::Key_Return);
    // The saved address is the one that loaded, slower.xml, not the typed-meanwhile address in the
    // box.
    QCOMPARE(h.root.feedFolderState(),
             withServer(h, QStringList{"a=%1/one.xml\r\n", "b=%1/two.xml\r\n",
                                       "slower=%1/slower.xml\r\n"}));
}

void TestFeedLibraryView::saveDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter"); // else the Save button
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("expected");
    // An empty string, unlike null, means the dialog stays and its name box ends up empty.
    QTest::addColumn<QString>("boxAfter"); // null: the dialog has closed
    QTest::addColumn<QStringList>("newEntries");
    QTest::newRow("spaces around the name, Enter")
        << "  daily news  " << true << "%1/two.xml" << QStringList{} << QString()
        << QStringList{"daily news=%1/two.xml\r\n"};
    // The Save button trims the address just as Enter does. A name with a dot inside, like
    // weekly.rss, is kept as typed.
    QTest::newRow("Save button, address trimmed, extension kept")
        << "weekly.rss" << false << "  %1/two.xml  " << QStringList{} << QString()
        << QStringList{"weekly.rss=%1/two.xml\r\n"};
    // An address of spaces only is saved as an empty line, giving "blank=\r\n".
    QTest::newRow("address of spaces only")
        << "blank" << true << "   " << QStringList{} << QString() << QStringList{"blank=\r\n"};
    // A blank name is refused with BlankName, and the name box is left empty rather than holding
    // the spaces.
    QTest::newRow("blank name") << "   " << true << "%1/two.xml" << QStringList{BlankName} << ""
                                << QStringList{};
    // " NEWS " clashes with news regardless of case. The dialog stays and its box shows the
    // trimmed name.
    QTest::newRow("existing name in other case")
        << " NEWS " << true << "%1/two.xml" << QStringList{Exists} << "NEWS" << QStringList{};
    QTest::newRow("existing name")
        << "news" << false << "%1/two.xml" << QStringList{Exists} << "news" << QStringList{};
    // Each bad name is refused with BadName, and the dialog keeps the text exactly as typed so it
    // can be corrected.
    for (const char* bad : {"a*b", "what?", "x/y", "..\\x", "..", "c:news", "<b>", ".news", "CON",
                            "nul.txt", "news."})
        QTest::addRow("bad name %s", bad)
            << QString::fromLatin1(bad) << true << "%1/two.xml" << QStringList{BadName}
            << QString::fromLatin1(bad) << QStringList{};
    // A clash with a folder is refused silently: no box, nothing saved, and the dialog stays with
    // "sub".
    QTest::newRow("name of a sub-folder in other case")
        << "sub" << true << "%1/two.xml" << QStringList{} << "sub" << QStringList{};
}

void TestFeedLibraryView::saveDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QString, address);
    QFETCH(QStringList, expected);
    QFETCH(QString, boxAfter);
    QFETCH(QStringList, newEntries);
    WindowHarness h;
    const QStringList before{"RSS/Sub/", "RSS/news=%1/one.xml\r\n"};
    prepare(h, before);
    h.startShown();
    // The dialog saves what is in the address box at the time Save is pressed, not the address of
    // the selected feed.
    h.ui().addressBox->setText(withServer(h, address));
    runCommand(h, QStringLiteral("Save"));
    QPointer<SaveFeedDialog> dialog = h.window().library().saveDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());

    dialog->nameBox()->setText(typed);
    if (byEnter)
        QTest::keyClick(dialog->nameBox(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

    QCOMPARE(boxes(h), expected);
    // feedFolderState lists entries relative to the feed folder, so these have no "RSS/" prefix.
    QStringList after{"Sub/", "news=%1/one.xml\r\n"};
    after += newEntries;
    QCOMPARE(h.root.feedFolderState(), withServer(h, after));
    QStringList listed{"news"};
    for (const QString& entry : newEntries)
        listed.append(entry.section(u'=', 0, 0));
    // The saved feed list is ordered ignoring case, so a new entry falls into place among the
    // existing ones.
    listed.sort(Qt::CaseInsensitive);
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), listed);
    if (boxAfter.isNull()) {
        QTRY_VERIFY(!dialog);
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameBox()->text(), boxAfter);
    }
    // A save changes neither the selection nor what is on screen.
    QCOMPARE(selectedName(h), QStringLiteral("news"));
    QCOMPARE(h.headlines().size(), 3);
    // No file named news or x appears directly under the root, so no name such as "..\\x" wrote
    // outside the feed folder.
    QVERIFY(!h.root.exists(QStringLiteral("news")) && !h.root.exists(QStringLiteral("x")));
}

void TestFeedLibraryView::renameDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byEnter"); // else the Rename button
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("boxAfter"); // null: the dialog has closed
    QTest::addColumn<QStringList>("after");
    const QStringList unchanged{"alpha=%1/one.xml\r\n", "beta=%1/two.xml\r\n"};
    QTest::newRow("spaces around the new name, Enter")
        << "  gamma  " << true << QStringList{} << QString()
        << QStringList{"beta=%1/two.xml\r\n", "gamma=%1/one.xml\r\n"};
    // A rename to the feed's own name in other case goes through, as in the library's own rename
    // test.
    QTest::newRow("own name in other case, Rename button")
        << "ALPHA" << false << QStringList{} << QString()
        << QStringList{"ALPHA=%1/one.xml\r\n", "beta=%1/two.xml\r\n"};
    // A clash with another feed gets the same Exists box that a save gets.
    QTest::newRow("onto another feed: refused with the words of a save")
        << "beta" << true << QStringList{Exists} << "beta" << unchanged;
    QTest::newRow("onto another feed in other case")
        << "BETA" << false << QStringList{Exists} << "BETA" << unchanged;
    // Spaces only is refused with no box at all. The dialog stays and its box is emptied.
    QTest::newRow("empty name") << "   " << true << QStringList{} << "" << unchanged;
    QTest::newRow("bad name") << "a?b" << true << QStringList{BadName} << "a?b" << unchanged;
    // A name that climbs out of the feed folder is refused with BadName.
    QTest::newRow("out of the folder")
        << "../gamma" << true << QStringList{BadName} << "../gamma" << unchanged;
    // A device name is refused in any letter case and with an extension.
    QTest::newRow("device name") << "Lpt3.xml" << false << QStringList{BadName} << "Lpt3.xml"
                                 << unchanged;
}

void TestFeedLibraryView::renameDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, expected);
    QFETCH(QString, boxAfter);
    QFETCH(QStringList, after);
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n", "RSS/beta=%1/two.xml\r\n"});
    h.startShown();
    QCOMPARE(selectedName(h), QStringLiteral("alpha"));
    runCommand(h, QStringLiteral("Rename Feed"));
    QPointer<RenameFeedDialog> dialog = h.window().library().renameDialog();
    QVERIFY(dialog && dialog->isVisible());
    // It says which feed it renames: the name is there, selected.
    QCOMPARE(dialog->nameBox()->text(), QStringLiteral("alpha"));
    QCOMPARE(dialog->nameBox()->selectedText(), QStringLiteral("alpha"));

    dialog->nameBox()->setText(typed);
    if (byEnter)
        QTest::keyClick(dialog->nameBox(), Qt::Key_Return);
    else
        QTest::mouseClick(dialog->renameButton(), Qt::LeftButton);

    QCOMPARE(boxes(h), expected);
    QCOMPARE(h.root.feedFolderState(), withServer(h, after));
    QStringList listed;
    for (const QString& entry : after)
        listed.append(entry.section(u'=', 0, 0));
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), listed);
    if (boxAfter.isNull()) {
        QTRY_VERIFY(!dialog);
        // The renamed feed stays the selected one, so Rename and Delete reach it again.
        QCOMPARE(selectedName(h), typed.trimmed());
        QCOMPARE(h.ui().savedFeedList->selectedItems().size(), 1);
    } else {
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->nameBox()->text(), boxAfter);
        QCOMPARE(selectedName(h), QStringLiteral("alpha"));
    }
    // The "../gamma" row created nothing in the data root.
    QVERIFY(!h.root.exists(QStringLiteral("gamma")));
}

void TestFeedLibraryView::deleteFeed_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");
    const QStringList both{"alpha=%1/one.xml\r\n", "beta=%1/two.xml\r\n"};
    const QStringList bothListed{"alpha", "beta"};
    // With nothing selected there is no confirmation, only the refusal, and nothing is deleted.
    QTest::newRow("nothing selected") << "none selected" << Answer::Yes
                                      << QStringList{NoFeedToDelete} << both << bothListed << "";
    QTest::newRow("answer No") << "" << Answer::No << QStringList{confirmDelete("alpha")} << both
                               << bothListed << "alpha";
    QTest::newRow("answer Yes") << "" << Answer::Yes << QStringList{confirmDelete("alpha")}
                                << QStringList{"beta=%1/two.xml\r\n"} << QStringList{"beta"} << "";
    // A read-only file is refused by the library as Other, which carries no words, so the user
    // sees only the confirmation. The file and its entry stay.
    QTest::newRow("read-only file stays, no word")
        << "read-only" << Answer::Yes << QStringList{confirmDelete("alpha")} << both << bothListed
        << "alpha";
    // The file is gone from the folder, but its entry is still listed and still selected.
    QTest::newRow("file already gone: the stale entry stays")
        << "gone" << Answer::Yes << QStringList{confirmDelete("alpha")}
        << QStringList{"beta=%1/two.xml\r\n"} << bothListed << "alpha";
}

void TestFeedLibraryView::deleteFeed()
{
    QFETCH(QString, situation);
    QFETCH(Answer, answer);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, after);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n", "RSS/beta=%1/two.xml\r\n"});
    h.startShown();
    const QString alpha = h.root.path(QStringLiteral("RSS/alpha"));
    if (situation == QLatin1StringView("none selected"))
        h.ui().savedFeedList->clearSelection();
    else if (situation == QLatin1StringView("read-only"))
        QVERIFY(QFile::setPermissions(alpha, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    else if (situation == QLatin1StringView("gone"))
        QVERIFY(QFile::remove(alpha));
    // The page is noted before the delete, so the check below shows that deleting never changes
    // the news view.
    const QString pageBefore = h.news().address();
    h.messages.answers = {answer};

    runCommand(h, QStringLiteral("Delete Feed"));

    QCOMPARE(boxes(h), expected);
    QCOMPARE(h.root.feedFolderState(), withServer(h, after));
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), listed);
    QCOMPARE(selectedName(h), selected);
    // What is on screen stays, also when its feed was deleted.
    QCOMPARE(h.headlines().size(), 3);
    QCOMPARE(h.news().address(), pageBefore);
    // The box keeps alpha's address even when alpha was deleted.
    QCOMPARE(h.ui().addressBox->text(), h.server.url(QStringLiteral("/one.xml")));
}

void TestFeedLibraryView::toolbarRoutesByKeyIgnoringCase_data()
{
    QTest::addColumn<QString>("button"); // the key the button is made with
    QTest::addColumn<QString>("key");    // the key it carries in this test
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("aboutOpens");
    QTest::newRow("save") << "Save"
                          << "SAVE" << QStringList{NoFeedToSave} << false;
    QTest::newRow("rename") << "Rename Feed"
                            << "rename feed" << QStringList{NoFileSelected} << false;
    QTest::newRow("delete") << "Delete Feed"
                            << "DELETE feed" << QStringList{NoFeedToDelete} << false;
    QTest::newRow("about") << "Help and About"
                           << "help AND about" << QStringList{} << true;
    // The tooltip text is not a key, so triggering the action does nothing at all.
    QTest::newRow("a tooltip is no key") << "Save"
                                         << "Save feed" << QStringList{} << false;
}

void TestFeedLibraryView::toolbarRoutesByKeyIgnoringCase()
{
    QFETCH(QString, button);
    QFETCH(QString, key);
    QFETCH(QStringList, expected);
    QFETCH(bool, aboutOpens);
    WindowHarness h;
    prepare(h, {"RSS/"});
    h.start();
    // The box is emptied so that Save has nothing to save and answers with NoFeedToSave.
    h.ui().addressBox->clear();
    QAction* action = h.window().toolbarAction(button);
    QVERIFY(action);
    // setData replaces the key the action carries, so routing reads the data and not the button it
    // was made as. Case is ignored, so "SAVE" still saves.
    action->setData(key);
    action->trigger();
    QCOMPARE(boxes(h), expected);
    QCOMPARE(openWindows<AboutWindow>().size(), aboutOpens ? 1 : 0);
    // No name dialog opens in any row: Save and Rename only refuse here.
    QCOMPARE(openWindows<FeedNameDialog>().size(), 0);
}

void TestFeedLibraryView::dialogLayout_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // pixels: twips / 15
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("accessKey");
    QTest::newRow("promptLabel") << "SaveFeedDialog"
                                 << "promptLabel" << QRect(8, 8, 353, 17)
                                 << "Enter name for new feed" << QKeySequence();
    // The save dialog offers the title of the feed that is shown, here one.xml's "Three items".
    QTest::newRow("nameBox") << "SaveFeedDialog"
                             << "nameBox" << QRect(8, 24, 353, 19) << "Three items"
                             << QKeySequence();
    // The ampersand in the text gives the Alt access key.
    QTest::newRow("saveButton") << "SaveFeedDialog"
                                << "saveButton" << QRect(192, 48, 81, 25) << "&Save"
                                << QKeySequence(Qt::ALT | Qt::Key_S);
    QTest::newRow("SaveFeedDialog cancelButton") << "SaveFeedDialog"
                                                 << "cancelButton" << QRect(280, 48, 81, 25)
                                                 << "&Cancel" << QKeySequence(Qt::ALT | Qt::Key_C);
    QTest::newRow("promptLabel") << "RenameFeedDialog"
                                 << "promptLabel" << QRect(8, 8, 353, 17) << "Enter new name"
                                 << QKeySequence();
    QTest::newRow("nameBox") << "RenameFeedDialog"
                             << "nameBox" << QRect(8, 24, 353, 19) << "alpha" << QKeySequence();
    QTest::newRow("renameButton") << "RenameFeedDialog"
                                  << "renameButton" << QRect(192, 48, 81, 25) << "&Rename"
                                  << QKeySequence(Qt::ALT | Qt::Key_R);
    QTest::newRow("RenameFeedDialog cancelButton")
        << "RenameFeedDialog"
        << "cancelButton" << QRect(280, 48, 81, 25) << "&Cancel"
        << QKeySequence(Qt::ALT | Qt::Key_C);
}

void TestFeedLibraryView::dialogLayout()
{
    QFETCH(QString, dialog);
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    QFETCH(QKeySequence, accessKey);
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n"});
    h.startShown();
    // Both dialogs are opened, one after the other, so that each row can find its own.
    runCommand(h, QStringLiteral("Save"));
    runCommand(h, QStringLiteral("Rename Feed"));
    // The ternary needs one pointer type, so the save dialog is cast to the base the rename dialog
    // converts to.
    FeedNameDialog* d = dialog == QLatin1StringView("SaveFeedDialog")
                            ? static_cast<FeedNameDialog*>(h.window().library().saveDialog())
                            : h.window().library().renameDialog();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->objectName(), dialog);
    QCOMPARE(d->windowTitle(),
             dialog == QLatin1StringView("SaveFeedDialog") ? "Save new feed" : "Rename feed");
    QCOMPARE(d->size(), QSize(369, 80));
    // Equal minimum and maximum sizes fix the dialog at 369 by 80.
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
    // The dialog has no parent and is a top-level window, which is what lets
    // dialogOutlivesMainWindow keep it open after the main window closes.
    QVERIFY(!d->parentWidget());
    // With no parent to place it, the dialog is centred on the main window.
    QCOMPARE(d->geometry().center(), h.window().geometry().center());

    auto* control = d->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), place);
    if (auto* label = qobject_cast<QLabel*>(control))
        QCOMPARE(label->text(), text);
    if (auto* box = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(box->text(), text);
        QCOMPARE(d->focusWidget(), box);
        // Tab order: name box, action button, Cancel, and round again.
        QCOMPARE(box->nextInFocusChain(), d->actionButton());
        QCOMPARE(d->actionButton()->nextInFocusChain(), d->cancelButton());
    }
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
        QCOMPARE(button->shortcut(), accessKey);
        // Neither button is a default button. Return in the name box still acts, as saveDialog and
        // renameDialog show.
        QVERIFY(!button->isDefault());
    }
}

void TestFeedLibraryView::dialogsStaySingleAndModeless()
{
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n"});
    h.startShown();
    runCommand(h, QStringLiteral("Save"));
    SaveFeedDialog* save = h.window().library().saveDialog();
    save->nameBox()->setText(QStringLiteral("half typed"));
    runCommand(h, QStringLiteral("Rename Feed"));
    RenameFeedDialog* rename = h.window().library().renameDialog();
    rename->nameBox()->setText(QStringLiteral("other"));

    // Asking again brings back the same dialog, with its half-typed text intact, instead of
    // opening a second one.
    runCommand(h, QStringLiteral("Save"));
    runCommand(h, QStringLiteral("Rename Feed"));
    QCOMPARE(openWindows<SaveFeedDialog>(), QList<SaveFeedDialog*>{save});
    QCOMPARE(openWindows<RenameFeedDialog>(), QList<RenameFeedDialog*>{rename});
    QCOMPARE(save->nameBox()->text(), QStringLiteral("half typed"));
    QCOMPARE(rename->nameBox()->text(), QStringLiteral("other"));
    // No modal widget is active, so both dialogs and the main window stay usable together.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    QCOMPARE(boxes(h), QStringList{});
}

void TestFeedLibraryView::cancelAndEscapeCloseAndNextOpeningStartsAfresh_data()
{
    QTest::addColumn<bool>("byEscape"); // else the Cancel button
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape") << true;
}

void TestFeedLibraryView::cancelAndEscapeCloseAndNextOpeningStartsAfresh()
{
    QFETCH(bool, byEscape);
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n"});
    h.startShown();
    const QStringList before = h.root.feedFolderState();
    // Escape is sent to the action button, not to the name box, so it reaches the dialog from a
    // control other than the box.
    const auto close = [&](FeedNameDialog* dialog) {
        if (byEscape)
            QTest::keyClick(dialog->actionButton(), Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    };

    runCommand(h, QStringLiteral("Save"));
    QPointer<SaveFeedDialog> save = h.window().library().saveDialog();
    save->nameBox()->setText(QStringLiteral("kept?"));
    close(save);
    QTRY_VERIFY(!save);

    runCommand(h, QStringLiteral("Rename Feed"));
    QPointer<RenameFeedDialog> rename = h.window().library().renameDialog();
    rename->nameBox()->setText(QStringLiteral("kept?"));
    // The spy starts after the text is set, so it records only the changes made while closing.
    QSignalSpy edits(rename->nameBox(), &QLineEdit::textChanged);
    close(rename);
    QCOMPARE(edits.size(), 1);
    // Closing empties the rename box with one change to an empty string.
    QCOMPARE(edits.first().first().toString(), QString()); // emptied before it closed
    QTRY_VERIFY(!rename);

    // Nothing typed before stays: the dialogs offer what they offered the first time.
    runCommand(h, QStringLiteral("Save"));
    runCommand(h, QStringLiteral("Rename Feed"));
    // Reopened, the dialogs offer what they offered the first time, not what was typed before.
    QCOMPARE(h.window().library().saveDialog()->nameBox()->text(), QStringLiteral("Three items"));
    QCOMPARE(h.window().library().renameDialog()->nameBox()->text(), QStringLiteral("alpha"));
    QCOMPARE(h.root.feedFolderState(), before);
    QCOMPARE(boxes(h), QStringList{});
}

void TestFeedLibraryView::dialogOutlivesMainWindow()
{
    WindowHarness h;
    prepare(h, {"RSS/alpha=%1/one.xml\r\n"});
    h.startShown();
    runCommand(h, QStringLiteral("Save"));
    QPointer<SaveFeedDialog> save = h.window().library().saveDialog();
    // The main window closes while the save dialog is open. Having no parent, the dialog stays
    // shown.
    h.window().close();
    QVERIFY(!h.window().isVisible());
    QVERIFY(save->isVisible());

    save->nameBox()->setText(QStringLiteral("later"));
    QTest::keyClick(save->nameBox(), Qt::Key_Return);
    // The save goes through with the main window closed, using one.xml, the selected feed's
    // address.
    QCOMPARE(h.root.read(QStringLiteral("RSS/later")),
             (h.server.url(QStringLiteral("/one.xml")) + QStringLiteral("\r\n")).toUtf8());
    // The hidden main window's list is still updated.
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList), (QStringList{"alpha", "later"}));
    QTRY_VERIFY(!save);
}

// This test builds real widgets, so it needs QTEST_MAIN's QApplication rather than the GUI-less
// main the other tests use.
QTEST_MAIN(TestFeedLibraryView)
#include "tst_feedlibraryview.moc"
