// Subscriptions through the real main window: the saved-feed list's context menu with the file
// dialogs answered by the test, the import report, and drops onto the window.

#include "library/view/FeedLibraryView.h"
#include "support/WindowHarness.h"
#include "ui/FileDialogs.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

namespace {

// Answers the file dialogs with a path set beforehand (empty: cancelled) and records each ask.
class ScriptedFileDialogs : public FileDialogs {
public:
    QString openFile(QWidget*, const QString& title, const QString& filter) override
    {
        asked.append(QStringLiteral("open | %1 | %2").arg(title, filter));
        return answer;
    }
    QString saveFile(QWidget*, const QString& title, const QString& suggested,
                     const QString& filter, const QString& defaultSuffix) override
    {
        asked.append(QStringLiteral("save | %1 | %2 | %3 | %4")
                         .arg(title, QFileInfo(suggested).fileName(), filter, defaultSuffix));
        return answer;
    }

    QString answer;
    QStringList asked;
};

const QString Filter = QStringLiteral("OPML files (*.opml *.xml);;All files (*)");

// The message boxes shown so far: "title | text".
QStringList boxes(const WindowHarness& h)
{
    QStringList out;
    for (const RecordingMessageBoxes::Shown& s : h.messages.shown)
        out.append(s.title + QStringLiteral(" | ") + s.text);
    return out;
}

QAction* menuAction(WindowHarness& h, const QString& name)
{
    for (QAction* a : h.ui().savedFeedList->actions()) {
        if (a->objectName() == name)
            return a;
    }
    return nullptr;
}

// Drags mime data over target and drops it there, as the window system would; says whether
// the drag was accepted.
bool dragAndDrop(QWidget* target, const QMimeData& data)
{
    const QPoint middle = target->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(middle, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

const QString NestedReport = QStringLiteral(
    "Import subscriptions | 7 feeds added, 0 skipped as already there, 0 skipped as unusable.\n");

} // namespace

class TestSubscriptionsView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contextMenuOffersBoth();
    void importThroughTheMenu_data();
    void importThroughTheMenu();
    void importsOneAfterAnother();
    void exportThroughTheMenu();
    void drops_data();
    void drops();
};

void TestSubscriptionsView::contextMenuOffersBoth()
{
    WindowHarness h;
    h.startShown();
    ScriptedFileDialogs files; // cancels
    h.window().library().setFileDialogs(files);
    QListWidget* list = h.ui().savedFeedList;
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);

    // The real menu: read its entries, then choose the first with the keyboard.
    QStringList shown;
    QTimer::singleShot(0, list, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            shown.append(a->text());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, list->viewport()->rect().center(),
                            list->viewport()->mapToGlobal(list->viewport()->rect().center()));
    QApplication::sendEvent(list->viewport(), &event);

    QCOMPARE(shown, (QStringList{QStringLiteral("Import subscriptions\u2026"),
                                 QStringLiteral("Export subscriptions\u2026"),
                                 QStringLiteral("Refresh all feeds"), QString(),
                                 QStringLiteral("Always show the whole article")}));
    QCOMPARE(files.asked, QStringList{QStringLiteral("open | Import subscriptions | ") + Filter});
    QCOMPARE(boxes(h), QStringList{});
}

void TestSubscriptionsView::importThroughTheMenu_data()
{
    QTest::addColumn<QString>("file"); // empty: the dialog is cancelled
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("added");
    QTest::newRow("nested categories")
        << "opml/nested-categories.opml" << QStringList{NestedReport} << 7;
    QTest::newRow("cancelled") << "" << QStringList{} << 0;
    QTest::newRow("an RSS feed")
        << "feeds/three-items.xml"
        << QStringList{QStringLiteral(
                           "Import subscriptions | cannot read %1: not an OPML document (no opml/body "
                           "element)")
                           .arg(testData(QStringLiteral("feeds/three-items.xml")))}
        << 0;
}

void TestSubscriptionsView::importThroughTheMenu()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QFETCH(int, added);
    WindowHarness h;
    h.root.write(QStringLiteral("RSS/Alpha"), "https://alpha.example/\r\n");
    h.startShown();
    QCOMPARE(h.window().library().selectedName(), QStringLiteral("Alpha"));
    ScriptedFileDialogs files;
    files.answer = file.isEmpty() ? QString() : testData(file);
    h.window().library().setFileDialogs(files);

    menuAction(h, QStringLiteral("importSubscriptions"))->trigger();

    QCOMPARE(files.asked, QStringList{QStringLiteral("open | Import subscriptions | ") + Filter});
    // The import runs off the window's thread: the command returns before it has ended.
    QCOMPARE(boxes(h), QStringList{});
    QTRY_COMPARE(boxes(h), expected);
    const QStringList listed = WindowHarness::entries(h.ui().savedFeedList);
    QCOMPARE(listed.size(), 1 + added);
    QCOMPARE(h.root.feedFolderState().size(), 1 + added);
    if (added)
        QVERIFY(listed.contains(QStringLiteral("Night sky")));
    // The list is read again, the selection stays and nothing is opened.
    QCOMPARE(h.window().library().selectedName(), QStringLiteral("Alpha"));
    QCOMPARE(h.ui().addressBox->text(), QStringLiteral("https://alpha.example/"));
}

void TestSubscriptionsView::importsOneAfterAnother()
{
    // A second import asked for while one runs (a file dropped, say) waits for it.
    WindowHarness h;
    h.startShown();
    h.window().library().importSubscriptions(
        testData(QStringLiteral("opml/nested-categories.opml")));
    h.window().library().importSubscriptions(testData(QStringLiteral("opml/entities.opml")));
    QTRY_COMPARE(boxes(h).size(), 2);
    QCOMPARE(boxes(h)[0], NestedReport);
    QVERIFY2(boxes(h)[1].startsWith(QLatin1StringView("Import subscriptions | 5 feeds added,")),
             qPrintable(boxes(h)[1]));
    QCOMPARE(WindowHarness::entries(h.ui().savedFeedList).size(), 12);
}

void TestSubscriptionsView::exportThroughTheMenu()
{
    WindowHarness h;
    h.root.write(QStringLiteral("RSS/beta"), "https://b.example/?x=1&y=2\r\n");
    h.root.write(QStringLiteral("RSS/Alpha"), "https://a.example/\r\n");
    h.startShown();
    ScriptedFileDialogs files;
    h.window().library().setFileDialogs(files);
    QAction* exportAction = menuAction(h, QStringLiteral("exportSubscriptions"));

    files.answer = h.root.path(QStringLiteral("out.opml"));
    exportAction->trigger();
    QCOMPARE(files.asked, QStringList{QStringLiteral("save | Export subscriptions | "
                                                     "subscriptions.opml | %1 | opml")
                                          .arg(Filter)});
    QCOMPARE(boxes(h), QStringList{}); // a successful export says nothing
    const QByteArray written = h.root.read(QStringLiteral("out.opml"));
    QVERIFY2(written.contains("<outline type=\"rss\" text=\"Alpha\" title=\"Alpha\" "
                              "xmlUrl=\"https://a.example/\"/>\n"
                              "    <outline type=\"rss\" text=\"beta\" title=\"beta\" "
                              "xmlUrl=\"https://b.example/?x=1&amp;y=2\"/>"),
             written.constData());

    // A feed that cannot be listed is named; a file that cannot be written is told.
    h.root.write(QStringLiteral("RSS/empty"), "");
    exportAction->trigger();
    files.answer = h.root.path(QStringLiteral("no/such/folder/out.opml"));
    exportAction->trigger();
    QCOMPARE(boxes(h).size(), 2);
    QVERIFY2(boxes(h)[0].startsWith(
                 QLatin1StringView("Export subscriptions | 1 feed not exported:\n  empty: ")),
             qPrintable(boxes(h)[0]));
    QVERIFY2(boxes(h)[1].startsWith(
                 QStringLiteral("Export subscriptions | cannot write %1").arg(files.answer)),
             qPrintable(boxes(h)[1]));
}

void TestSubscriptionsView::drops_data()
{
    QTest::addColumn<QString>("dropped"); // "%s" the loopback server, "%r" the data root
    QTest::addColumn<bool>("asText");     // else as a URL list
    QTest::addColumn<QString>("outcome"); // "import", "load <address>" or "ignored"
    QTest::newRow("an .opml file") << "file://%r/in.opml" << false << "import";
    QTest::newRow("an .OPML file") << "file://%r/in.OPML" << false << "import";
    QTest::newRow("an .rss file") << "file://%r/feed.rss" << false << "load %r/feed.rss";
    QTest::newRow("an .xml file") << "file://%r/feed.xml" << false << "load %r/feed.xml";
    QTest::newRow("a web link") << "%s/one.xml" << false << "load %s/one.xml";
    QTest::newRow("a feed: link") << "feed:%s/one.xml" << false << "load %s/one.xml";
    QTest::newRow("a feed:// link")
        << "feed://%s/one.xml" << false << "load %s/one.xml"; // "http://" inside
    QTest::newRow("a link as text") << "%s/one.xml" << true << "load %s/one.xml";
    QTest::newRow("a .txt file") << "file://%r/notes.txt" << false << "ignored";
    QTest::newRow("an ftp link") << "ftp://127.0.0.1/one.xml" << false << "ignored";
    QTest::newRow("a feed: link to a local file")
        << "feed:file://%r/feed.xml" << false << "ignored";
}

void TestSubscriptionsView::drops()
{
    QFETCH(QString, dropped);
    QFETCH(bool, asText);
    QFETCH(QString, outcome);
    WindowHarness h;
    const QByteArray feed = readFile(testData(QStringLiteral("feeds/three-items.xml")));
    h.server.answer(QStringLiteral("/one.xml"), feed);
    for (const char* name : {"feed.rss", "feed.xml", "notes.txt"})
        h.root.write(QString::fromLatin1(name), feed);
    for (const char* name : {"in.opml", "in.OPML"})
        h.root.write(QString::fromLatin1(name),
                     readFile(testData(QStringLiteral("opml/nested-categories.opml"))));
    h.startShown();
    const auto fill = [&](QString text) {
        text.replace(QStringLiteral("feed://%s"),
                     QStringLiteral("feed:") + h.server.base().mid(5)); // "feed://127.0.0.1:..."
        return text.replace(QStringLiteral("%s"), h.server.base())
            .replace(QStringLiteral("%r"), h.root.root().root());
    };
    const QString address = fill(outcome.section(u' ', 1));
    QMimeData data;
    if (asText)
        data.setText(fill(dropped));
    else
        data.setUrls({QUrl(fill(dropped))});

    // Onto the window itself, and onto the address box, which takes text drops of its own.
    for (QWidget* target :
         {static_cast<QWidget*>(&h.window()), static_cast<QWidget*>(h.ui().addressBox)}) {
        h.messages.shown.clear();
        h.ui().addressBox->setText(QStringLiteral("before"));
        const bool accepted = dragAndDrop(target, data);
        QCOMPARE(accepted, outcome != QLatin1StringView("ignored"));
        if (outcome == QLatin1StringView("import")) {
            QTRY_COMPARE(h.messages.shown.size(), 1);
            QCOMPARE(WindowHarness::entries(h.ui().savedFeedList).size(), 7);
        } else if (outcome.startsWith(QLatin1StringView("load"))) {
            QTRY_COMPARE(h.ui().addressBox->text(), address);
            h.waitForFeed();
            QCOMPARE(h.headlines(),
                     (QStringList{"- First headline", "- Second headline", "- Third headline"}));
            QCOMPARE(boxes(h), QStringList{}); // no save question
        } else {
            QCOMPARE(h.ui().addressBox->text(), QStringLiteral("before"));
            QCOMPARE(boxes(h), QStringList{});
        }
    }
}

QTEST_MAIN(TestSubscriptionsView)
#include "tst_subscriptionsview.moc"
