// One input to the feed reader, as a feed fetched from the web: read (strictly, or repaired, or
// as a web page that names its feed), then every item's headline, fields and page, as the window
// shows them; and the same bytes read as they arrive, which must give what the whole body gives;
// and for a well-formed document, the records its tree gives, which the reading must give too
// however it read the items (plain RSS items are read without a tree for their content).
// Built with the sanitizers by run.sh, either as a libFuzzer target (clang) or, with
// TARNEL_FUZZ_DRIVER, as a program of its own that mutates the seeds itself (g++).

#include "core/ArrivingBytes.h"
#include "core/XmlDocument.h"
#include "reader/FeedDocument.h"
#include "reader/FeedItems.h"
#include "reader/ItemPages.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Items looked at per input: the rest take the same paths.
constexpr qsizetype ItemsLooked = 64;

// The same bytes read as they arrive, in three pieces handed over while the reading runs, as
// a download hands them: what comes out must be what the whole body gives.
void readArriving(const QByteArray& bytes, const Result<FeedDocument>& whole)
{
    auto arriving = std::make_shared<ArrivingBytes>();
    QFuture<Result<FeedDocument>> reading = FeedDocument::readArrivingInBackground(
        arriving, QStringLiteral("http://fuzz.example/feed.xml"), FeedDocument::Discovery::Allowed);
    const qsizetype third = bytes.size() / 3;
    arriving->append(QByteArrayView(bytes).first(third));
    arriving->append(QByteArrayView(bytes).sliced(third, third));
    arriving->append(QByteArrayView(bytes).sliced(2 * third));
    arriving->end(bytes);
    const Result<FeedDocument> streamed = reading.result();
    const bool same =
        bool(streamed) == bool(whole) && (!whole || (streamed->title() == whole->title() &&
                                                     streamed->records() == whole->records()));
    if (!same) {
        std::fprintf(stderr, "read as it arrived: %s; read whole: %s\n",
                     streamed ? "read" : qPrintable(streamed.error()),
                     whole ? "read" : qPrintable(whole.error()));
        std::abort();
    }
}

// A well-formed document's records as its tree gives them, which the reading gave too.
void compareWithTree(const QByteArray& bytes, const FeedDocument& feed)
{
    const QString address = QStringLiteral("http://fuzz.example/feed.xml");
    const Result<XmlDocument> tree = XmlDocument::parse(bytes, address);
    if (!tree || feed.isDiscovery())
        return;
    const XmlNodeList nodes = FeedDocument::itemElements(tree.value());
    bool same = nodes.size() == feed.records().size();
    for (qsizetype i = 0; same && i < nodes.size(); ++i) {
        ItemRecord fromTree = FeedItems::recordOf(nodes[i], address);
        const ItemRecord& read = feed.records()[i];
        if (read.key.startsWith(fromTree.key + u'#')) // a twin, told apart in the feed
            fromTree.key = read.key;
        same = read == fromTree;
    }
    if (!same) {
        std::fprintf(stderr, "the reading's records differ from the tree's\n");
        std::abort();
    }
}

void readOne(const QByteArray& bytes)
{
    const Result<FeedDocument> feed =
        FeedDocument::read(bytes, QStringLiteral("http://fuzz.example/feed.xml"));
    readArriving(bytes, feed);
    if (!feed)
        return;
    if (feed->repairReason().isEmpty())
        compareWithTree(bytes, feed.value());
    // The reading made a record of every item; their pages resolve the addresses in them.
    const QList<ItemRecord>& items = feed->records();
    for (qsizetype i = 0; i < items.size() && i < ItemsLooked; ++i) {
        (void)items[i].headlineEntry();
        (void)ItemPages::itemPage(items[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    readOne(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}

#ifdef TARNEL_FUZZ_DRIVER

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <random>
#include <vector>

// fuzz_feed SECONDS SEEDS CRASHES: mutates the seed files (every file below SEEDS) for SECONDS,
// reading each mutant. The input under way is kept in CRASHES/current first, so that the one a
// sanitizer stops at is there to read again (fuzz_feed --one FILE).
namespace {

// Pieces that make the parser, the repair and the HTML reader take their rarer paths.
const char* const Tokens[] = {"&",
                              "&amp;",
                              "&nbsp;",
                              "&#0;",
                              "&#x1F600;",
                              "&bogus;",
                              "<",
                              "< ",
                              "]]>",
                              "<![CDATA[",
                              "<!--",
                              "-->",
                              "<!DOCTYPE x [<!ENTITY e 'v'>]>",
                              "<!DOCTYPE>",
                              "&e;",
                              "<?xml version=\"1.0\" "
                              "encoding=\"windows-1252\"?>",
                              "<?xml version=\"1.0\" encoding=\"utf-16\"?>",
                              "\xEF\xBB\xBF",
                              "\xFF\xFE",
                              "\xC3",
                              "\x80",
                              "\x00",
                              "</item>",
                              "<item>",
                              "<entry>",
                              "xml:base=\"../\"",
                              "<html><head><link rel=alternate type=application/rss+xml href=x>",
                              "href=\"",
                              "&#60;",
                              "<![CDATA[<b>]]>",
                              "<description>",
                              "</description>",
                              "<rss version=\"2.0\"><channel>",
                              "<feed xmlns=\"http://www.w3.org/2005/Atom\">",
                              "\r\n",
                              "\t"};

QByteArray mutate(QByteArray input, const std::vector<QByteArray>& seeds, std::mt19937& random)
{
    const auto below = [&](qsizetype n) {
        return n <= 0 ? qsizetype(0)
                      : qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    const int steps = 1 + int(below(8));
    for (int step = 0; step < steps; ++step) {
        const qsizetype at = below(input.size() + 1);
        switch (below(7)) {
        case 0: // a byte changed
            if (!input.isEmpty())
                input[below(input.size())] = char(below(256));
            break;
        case 1: // a stretch gone
            input.remove(at, below(64) + 1);
            break;
        case 2: // a stretch repeated
            input.insert(at, input.mid(at, below(256) + 1).repeated(int(below(64)) + 1));
            break;
        case 3: // a token put in
            input.insert(at, Tokens[below(std::size(Tokens))]);
            break;
        case 4: { // a piece of another seed
            const QByteArray& other = seeds[size_t(below(qsizetype(seeds.size())))];
            input.insert(at, other.mid(below(other.size()), below(4096) + 1));
            break;
        }
        case 5: // cut short
            input.truncate(at);
            break;
        default: // a bit flipped
            if (!input.isEmpty())
                input[below(input.size())] ^= char(1 << below(8));
            break;
        }
    }
    return input.left(1 << 20);
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && QByteArray(argv[1]) == "--one") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        readOne(file.readAll());
        return 0;
    }
    if (argc != 4) {
        std::fprintf(stderr, "usage: fuzz_feed SECONDS SEEDS CRASHES | fuzz_feed --one FILE\n");
        return 1;
    }
    const qint64 seconds = QByteArray(argv[1]).toLongLong();
    std::vector<QByteArray> seeds;
    for (QDirIterator it(QString::fromLocal8Bit(argv[2]), QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[2]);
        return 1;
    }
    const QString current = QString::fromLocal8Bit(argv[3]) + QStringLiteral("/current");
    std::mt19937 random(std::random_device{}());
    QElapsedTimer timer;
    timer.start();
    qint64 runs = 0;
    while (timer.elapsed() < seconds * 1000) {
        const QByteArray input = mutate(seeds[size_t(random() % seeds.size())], seeds, random);
        QFile keep(current);
        if (keep.open(QIODevice::WriteOnly | QIODevice::Truncate))
            keep.write(input);
        keep.close();
        readOne(input);
        if (++runs % 1000 == 0)
            std::fprintf(stderr, "%lld inputs, %lld s\n", runs, timer.elapsed() / 1000);
    }
    QFile::remove(current);
    std::printf("%lld inputs read in %lld s from %zu seeds; no sanitizer report\n", runs,
                timer.elapsed() / 1000, seeds.size());
    return 0;
}

#endif
