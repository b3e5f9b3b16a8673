// The saved feeds' model: saving, renaming and deleting by the dialogs' rules, and their words.

#include "library/FeedLibrary.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using Kind = FeedStore::Failure::Kind;
Q_DECLARE_METATYPE(Kind)

namespace {

// Runs an operation; the kind of its refusal, or no value when it went through.
template <typename Operation> std::optional<Kind> refusal(Operation&& operation)
{
    // Any exception other than FeedStore::Failure is not caught here, so it leaves the test
    // function and fails it there.
    try {
        operation();
    } catch (const FeedStore::Failure& failure) {
        return failure.kind();
    }
    // Returning no value means the operation threw nothing. The tests compare that as -1, or
    // directly as std::nullopt.
    return std::nullopt;
}

// The feed folder every test starts from, one entry per string: a feed file News holding one
// address line ending in CR LF, and a folder Sub marked by its trailing slash. Each test compares
// the folder with this list afterwards.
const QStringList Before{"News=http://a.example/news.xml\r\n", "Sub/"};

} // namespace

class TestFeedLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void save_data();
    void save();
    void rename_data();
    void rename();
    void deleteRefusesWhatIsNotAWritableFeed();
    void wordsOfTheDialogs();
};

void TestFeedLibrary::save_data()
{
    QTest::addColumn<QString>("name");
    // Any other value is a Kind converted to int, so one column holds both outcomes.
    QTest::addColumn<int>("refused"); // -1: saved
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("address"); // empty: " http://b.example/feed "
    const int saved = -1;
    QTest::newRow("new name, spaces dropped")
        << "  Sport  " << saved << QStringList{"Sport=http://b.example/feed\r\n"} << QString();
    QTest::newRow("blank") << "   " << int(Kind::BlankName) << QStringList{} << QString();
    QTest::newRow("bad name") << "a/b" << int(Kind::BadName) << QStringList{} << QString();
    QTest::newRow("a feed in another letter case")
        << "NEWS" << int(Kind::AlreadyExists) << QStringList{} << QString();
    // A folder under the same name in another case is refused as Other, not AlreadyExists. Other
    // carries no dialog words, as wordsOfTheDialogs shows.
    QTest::newRow("a folder in another letter case")
        << "sub" << int(Kind::Other) << QStringList{} << QString();
    // The feed file could not give these back as they were saved.
    QTest::newRow("an address with a line break")
        << "Sport" << int(Kind::Other) << QStringList{} << "http://b.example/\nhttp://c.example/";
    QTest::newRow("an address longer than a feed file keeps")
        << "Sport" << int(Kind::Other) << QStringList{}
        << "http://b.example/" + QString(FeedStore::MaxAddressBytes, u'x');
}

void TestFeedLibrary::save()
{
    QFETCH(QString, name);
    QFETCH(int, refused);
    QFETCH(QStringList, added);
    QFETCH(QString, address);
    TestRoot root;
    root.writeFeedFolder(Before);
    const FeedLibrary library(root.root());

    const std::optional<Kind> kind = refusal([&] {
        library.saveFeed(name,
                         address.isEmpty() ? QStringLiteral(" http://b.example/feed ") : address);
    });

    // A save that went through maps to -1, the same value the data rows use for saved.
    QCOMPARE(kind ? int(*kind) : -1, refused);
    // A refused save adds nothing, so the expected state is Before plus the added entries. It is
    // sorted before it is compared with the folder's state.
    QStringList after = Before + added;
    after.sort();
    QCOMPARE(root.feedFolderState(), after);
}

void TestFeedLibrary::rename_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QStringList>("after");
    const QString content = QStringLiteral("http://a.example/news.xml\r\n");
    QTest::newRow("new name") << "News"
                              << " Daily " << -1 << QStringList{"Daily=" + content, "Sub/"};
    // Renaming a feed to its own name in other letters is allowed, and the file takes the new
    // case.
    QTest::newRow("own name in other letters")
        << "News"
        << "NEWS" << -1 << QStringList{"NEWS=" + content, "Sub/"};
    // For a rename, a folder in another case counts as AlreadyExists. When saving, the same clash
    // is refused as Other.
    QTest::newRow("taken by a folder") << "News"
                                       << "SUB" << int(Kind::AlreadyExists) << Before;
    QTest::newRow("bad name") << "News"
                              << "a:b" << int(Kind::BadName) << Before;
    // An empty new name is refused as Other, not BlankName, and the folder stays as it was.
    QTest::newRow("no name") << "News"
                             << "" << int(Kind::Other) << Before;
    QTest::newRow("no such feed") << "Gone"
                                  << "Daily" << int(Kind::Other) << Before;
}

void TestFeedLibrary::rename()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, refused);
    QFETCH(QStringList, after);
    TestRoot root;
    root.writeFeedFolder(Before);
    const FeedLibrary library(root.root());

    const std::optional<Kind> kind =
        refusal([&] { library.renameFeed(FeedStore::Entry::named(from), to); });

    QCOMPARE(kind ? int(*kind) : -1, refused);
    after.sort();
    QCOMPARE(root.feedFolderState(), after);
}

void TestFeedLibrary::deleteRefusesWhatIsNotAWritableFeed()
{
    TestRoot root;
    root.writeFeedFolder(Before + QStringList{"Kept=x\r\n"});
    // With read permission for the owner only, the file cannot be written. Deleting it is then
    // refused even though it is a feed.
    QVERIFY(QFile::setPermissions(root.path(QStringLiteral("RSS/Kept")), QFile::ReadOwner));
    const FeedLibrary library(root.root());

    QCOMPARE(refusal([&] { library.deleteFeed(FeedStore::Entry::named(QStringLiteral("Kept"))); }),
             Kind::Other);
    // A folder, and a name that points outside the feed folder, are both refused as Other. Only a
    // writable feed file can be deleted.
    QCOMPARE(refusal([&] { library.deleteFeed(FeedStore::Entry::named(QStringLiteral("Sub"))); }),
             Kind::Other);
    QCOMPARE(
        refusal([&] { library.deleteFeed(FeedStore::Entry::named(QStringLiteral("../Bar.ini"))); }),
        Kind::Other);
    QCOMPARE(refusal([&] { library.deleteFeed(FeedStore::Entry::named(QStringLiteral("News"))); }),
             std::nullopt);
    // Only News went. Kept remains, since its refusal deleted nothing.
    QCOMPARE(library.names(), (QStringList{"Kept"}));
}

void TestFeedLibrary::wordsOfTheDialogs()
{
    const auto words = [](Kind kind) {
        const auto w = FeedLibrary::wordsFor(kind);
        // Each title and text are joined into one string. A kind without words gives an empty
        // string.
        return w ? w->title + QStringLiteral(" | ") + w->text : QString();
    };
    QCOMPARE(words(Kind::BlankName),
             QStringLiteral("Save error | Warning: File Name must not be blank!"));
    QCOMPARE(words(Kind::BadName),
             QStringLiteral("Bad file name | Bad file name, please choose another name!"));
    QCOMPARE(words(Kind::AlreadyExists),
             QStringLiteral("File already exists | File already exists, Please choose another "
                            "name!"));
    QCOMPARE(words(Kind::Other), QString());
}

QTEST_GUILESS_MAIN(TestFeedLibrary)
#include "tst_feedlibrary.moc"
