/*
 * Imports a subscription list into the feed folder and exports the saved feeds as OPML, on top of
 * FeedStore and the Opml reader and writer. An import reads the file, then checks each outline's
 * address and drops outlines already saved or listed twice. It turns each remaining name into a
 * valid file name and creates the feed under the first free numbered variant. An export reads
 * every saved feed's address and writes the feeds XML can carry. The report texts turn the lists
 * of added and skipped outlines into lines for the user.
 */
#include "library/Subscriptions.h"

#include "core/Background.h"
#include "core/DocumentLoader.h"
#include "core/FeedAddress.h"
#include "core/Logging.h"
#include "core/TextFiles.h"
#include "core/XmlDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace {

// The longest file name, in bytes of the file system's encoding (UTF-8).
constexpr qsizetype MaxNameBytes = 255;

// Tests the one UTF-16 unit at i. A forbidden character or a control character fails, and so does
// half of a surrogate pair whose other half is missing, so a name never keeps a broken character.
bool isForbidden(QStringView name, qsizetype i)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    const QChar c = name[i];
    if (forbidden.contains(c) || c.category() == QChar::Other_Control)
        return true;
    if (c.isHighSurrogate())
        return i + 1 == name.size() || !name[i + 1].isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !name[i - 1].isHighSurrogate();
    return false;
}

void chopTrailingDotsAndSpaces(QString& name)
{
    qsizetype end = name.size();
    // Stops at the last character that is neither a dot nor a space; a name made only of dots and
    // spaces becomes empty.
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' '))
        --end;
    name.truncate(end);
}

// The longest start of name that fits in maxBytes of UTF-8, never splitting a character.
QString cutToBytes(const QString& name, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < name.size();
        // A surrogate pair counts as one four-byte character, so both of its units are kept or cut
        // together. For example, "é" takes 2 bytes and a CJK character takes 3.
        const qsizetype width = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        if (bytes + width > maxBytes)
            return name.left(i);
        bytes += width;
        if (pair)
            ++i;
    }
    return name;
}

// Windows keeps these names for devices, also with an extension ("CON.txt") and with spaces
// before the dot.
bool isReservedDeviceName(QString base)
{
    chopTrailingDotsAndSpaces(base);
    static const QSet<QString> reserved = [] {
        QSet<QString> names{QStringLiteral("con"),    QStringLiteral("prn"),
                            QStringLiteral("aux"),    QStringLiteral("nul"),
                            QStringLiteral("conin$"), QStringLiteral("conout$")};
        // COM and LPT take the digits 0 to 9 and also the superscript digits one to three.
        for (const QString& digit :
             {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
              QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
              QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("\u00b9"),
              QStringLiteral("\u00b2"), QStringLiteral("\u00b3")}) {
            names.insert(QStringLiteral("com") + digit);
            names.insert(QStringLiteral("lpt") + digit);
        }
        return names;
    }();
    // Compared in lower case, so "Nul" and "NUL " both match once trailing spaces are chopped.
    return reserved.contains(base.toLower());
}

// The n-th name tried for a feed: the name itself, then "name (2)", "name (3)", ...
QString numbered(const QString& name, int n)
{
    if (n == 1)
        return name;
    // The suffix is ASCII, so its length in characters equals its length in bytes. The base is cut
    // to leave room for it and chopped again: a 255-byte name with n = 2 keeps 251 bytes plus "
    // (2)".
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    QString base = cutToBytes(name, MaxNameBytes - suffix.size());
    chopTrailingDotsAndSpaces(base);
    return base + suffix;
}

// The address to save for an outline's: an http or https address as it is, a feed link as the
// web address it stands for; empty for anything else, which a subscription list has no business
// adding (a local file, a script).
QString webAddress(const QString& address)
{
    const QString target = FeedAddress::feedLinkTarget(address);
    const qsizetype colon = target.indexOf(u':');
    const QStringView scheme = QStringView(target).left(colon);
    const bool web = colon > 0 &&
                     (scheme.compare(QLatin1StringView("http"), Qt::CaseInsensitive) == 0 ||
                      scheme.compare(QLatin1StringView("https"), Qt::CaseInsensitive) == 0) &&
                     QStringView(target).mid(colon + 1).startsWith(u"//") &&
                     target.size() > colon + 3;
    return web ? target : QString();
}

QString label(const Subscriptions::Skipped& s)
{
    if (!s.name.isEmpty())
        return s.name;
    if (!s.address.isEmpty())
        return s.address;
    return QStringLiteral("(an outline without name or address)");
}

QString count(qsizetype n, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1StringView(n == 1 ? one : many));
}

void appendLines(QString& out, const QString& heading, const QStringList& lines, qsizetype maxLines)
{
    if (lines.isEmpty())
        return;
    out += heading + u'\n';
    // A negative maxLines shows every line; otherwise at most maxLines lines are shown, so 5 lines
    // with maxLines 3 give 3 lines and "… and 2 more".
    const qsizetype shown = maxLines < 0 ? lines.size() : qMin(maxLines, lines.size());
    for (qsizetype i = 0; i < shown; ++i)
        out += QStringLiteral("  ") + lines[i] + u'\n';
    if (shown < lines.size())
        out += QStringLiteral("  \u2026 and %1 more\n").arg(lines.size() - shown);
}

QStringList skippedLines(const QList<Subscriptions::Skipped>& skipped)
{
    QStringList lines;
    for (const Subscriptions::Skipped& s : skipped)
        lines.append(label(s) + QStringLiteral(": ") + s.why);
    return lines;
}

} // namespace

Subscriptions::Subscriptions(const DataRoot& root)
    : m_store(root)
{
}

// The order of steps matters, because each step can expose a case an earlier one handled.
// Forbidden units become underscores first. Then spaces and trailing dots go, a leading dot is
// replaced, and a device name gets an underscore after its base ("nul.txt" becomes "nul_.txt").
// The byte cut is followed by one more chop, since the cut may end the name on a dot or space.
QString Subscriptions::validName(const QString& name)
{
    QString valid = name;
    for (qsizetype i = 0; i < valid.size(); ++i) {
        if (isForbidden(valid, i))
            valid[i] = u'_';
    }
    valid = FeedStore::trimSpaces(valid);
    chopTrailingDotsAndSpaces(valid);
    // A leading dot would hide the file from the list.
    if (valid.startsWith(u'.'))
        valid[0] = u'_';
    // The base ends at the first dot, so "con.tar.gz" is checked as "con".
    const qsizetype dot = valid.indexOf(u'.');
    const qsizetype baseEnd = dot < 0 ? valid.size() : dot;
    if (isReservedDeviceName(valid.left(baseEnd)))
        valid.insert(baseEnd, u'_');
    valid = cutToBytes(valid, MaxNameBytes);
    chopTrailingDotsAndSpaces(valid);
    return valid;
}

QList<Opml::Outline> Subscriptions::readFile(const QString& path)
{
    // Only a local file: the path must not be taken for a web address.
    const QString address = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString();
    DocumentLoader loader;
    const Result<XmlDocument> loaded = XmlDocument::load(address, loader);
    // A load failure and a document that is no OPML document are both reported with the path in
    // front.
    if (!loaded)
        throw OperationFailed(QStringLiteral("cannot read %1: %2").arg(path, loaded.error()));
    const XmlDocument& document = loaded.value();
    QList<Opml::Outline> outlines;
    try {
        outlines = Opml::read(document);
    } catch (const OperationFailed& failure) {
        throw OperationFailed(QStringLiteral("cannot read %1: %2").arg(path, failure.why()));
    }
    return outlines;
}

Subscriptions::ImportReport Subscriptions::importFile(const QString& path) const
{
    return importOutlines(readFile(path));
}

Subscriptions::ImportReport
Subscriptions::importOutlines(const QList<Opml::Outline>& outlines) const
{
    // The folder must exist before it is listed and feeds are created in it; a failure here throws
    // before anything is imported.
    m_store.ensureFolder();
    // The folder is read once; each name taken or address saved here is added as it goes.
    // The exclusive create still refuses a name that appears meanwhile.
    QSet<QString> taken;
    const QStringList entries =
        QDir(m_store.folder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Unsorted);
    // Every entry counts as taken, hidden, system and folders included. Entries are case folded,
    // so names that differ only in case clash, as they would on Windows.
    for (const QString& entry : entries)
        taken.insert(entry.toCaseFolded());
    // An address saved before the import is skipped. Inside the document each outline counts on
    // its own, so that two names for one address both come in, as an export lists them; only an
    // outline that repeats an earlier one whole (its name, in any letter case, and its address)
    // is left out.
    QHash<QString, QString> savedAs;
    // savedAs keeps the first name found for each address, in names() order. A feed whose address
    // cannot be read never reaches the insert.
    for (const QString& name : m_store.names()) {
        skipOnFailure(lcLibrary(), [&] {
            const QString address = m_store.readAddress(name);
            if (!savedAs.contains(address))
                savedAs.insert(address, name);
        });
    }
    QHash<std::pair<QString, QString>, QString> importedAs;
    // For each name made valid (case folded), the first number not yet tried for it: a name
    // that many outlines share costs no search through the numbers taken before.
    QHash<QString, int> nextNumber;

    ImportReport report;
    for (qsizetype i = 0; i < outlines.size(); ++i) {
        const Opml::Outline& outline = outlines[i];
        const auto skip = [&](const QString& why) {
            report.unusable.append({outline.name, outline.address, why});
        };
        // The checks below go from the cheapest to the costliest, and each outline stops at the
        // first one that fails, so each skipped outline is reported with one reason.
        const QString written = FeedStore::trimSpaces(outline.address);
        if (written.isEmpty()) {
            skip(QStringLiteral("no feed address"));
            continue;
        }
        // The address is the first line of the feed file.
        if (written.contains(u'\n') || written.contains(u'\r')) {
            skip(QStringLiteral("the address holds a line break"));
            continue;
        }
        const QString address = webAddress(written);
        if (address.isEmpty()) {
            skip(QStringLiteral("not an http or https address"));
            continue;
        }
        if (const Result<void> fits = FeedStore::checkAddress(address); !fits) {
            skip(fits.error());
            continue;
        }
        // Addresses are compared after webAddress, so a feed link and the web address it stands
        // for both match the same saved feed.
        if (const auto there = savedAs.constFind(address); there != savedAs.cend()) {
            report.alreadySaved.append(
                {outline.name, address, QStringLiteral("saved as %1").arg(*there)});
            continue;
        }
        // The key folds the case of the listed name, not of the valid one. "News" and "NEWS" with
        // one address are one outline, while "News" with two addresses gives two feeds.
        const std::pair<QString, QString> whole{outline.name.toCaseFolded(), address};
        if (const auto there = importedAs.constFind(whole); there != importedAs.cend()) {
            report.alreadySaved.append(
                {outline.name, address,
                 QStringLiteral("listed twice, saved once as %1").arg(*there)});
            continue;
        }
        const QString valid = validName(outline.name);
        if (valid.isEmpty()) {
            skip(outline.name.isEmpty() ? QStringLiteral("no name")
                                        : QStringLiteral("no usable name"));
            continue;
        }
        const QString key = valid.toCaseFolded();
        QString saved;
        // Numbering starts where the last outline with this valid name stopped. Each try marks its
        // name as taken before creating the file, so a name refused as already existing is never
        // tried again.
        int n = nextNumber.value(key, 1);
        // The ++n also runs after the try that succeeds, so n ends one past the number used. If
        // "News" is taken and "News (2)" is created, nextNumber becomes 3.
        for (; saved.isEmpty(); ++n) {
            const QString name = numbered(valid, n);
            // A numbered name that checkName refuses ends the search, and the outline is then
            // skipped as having no valid name.
            if (FeedStore::checkName(name) != FeedStore::NameCheck::Valid)
                break;
            if (taken.contains(name.toCaseFolded()))
                continue;
            taken.insert(name.toCaseFolded());
            try {
                m_store.create(name, address);
                saved = name;
            } catch (const FeedStore::Failure& failure) {
                if (failure.kind() == FeedStore::Failure::Kind::AlreadyExists)
                    continue;
                if (failure.kind() == FeedStore::Failure::Kind::BadName)
                    break;
                // Any other failure ends the whole import. notReached counts this outline and all
                // after it: a failure at i = 3 of 10 leaves 7.
                report.stoppedBy = failure.why();
                report.notReached = outlines.size() - i;
                return report;
            }
        }
        if (saved.isEmpty()) {
            skip(QStringLiteral("no valid feed name can be made of it"));
            continue;
        }
        nextNumber.insert(key, n);
        importedAs.insert(whole, saved);
        // listed stays empty when the feed was saved under its name unchanged; reportText lists
        // only outlines whose listed is not empty as renamed.
        report.added.append({saved, saved == outline.name ? QString() : outline.name, address});
    }
    return report;
}

QFuture<Result<Subscriptions::ImportReport>> Subscriptions::importInBackground(const DataRoot& root,
                                                                               const QString& path)
{
    // root and path are copied into the task, which builds its own Subscriptions. Any
    // OperationFailed, FeedStore::Failure included, becomes a failed Result.
    return runInBackground([root, path]() -> Result<ImportReport> {
        try {
            return Subscriptions(root).importFile(path);
        } catch (const OperationFailed& failure) {
            return failed(failure.why());
        }
    });
}

Subscriptions::Export Subscriptions::exportFeeds(const QDateTime& created) const
{
    Export result;
    QList<Opml::Outline> feeds;
    // No feed folder yet: no feeds, an empty list.
    const QStringList names = QFileInfo(m_store.folder()).isDir() ? m_store.names() : QStringList();
    for (const QString& name : names) {
        QString address;
        try {
            address = m_store.readAddress(name);
        } catch (const OperationFailed& failure) {
            // A feed that cannot be read is listed with no address and left out of the document.
            result.skipped.append({name, {}, failure.why()});
            continue;
        }
        if (address.isEmpty())
            result.skipped.append({name, address, QStringLiteral("no address")});
        else if (!Opml::canCarry(name) || !Opml::canCarry(address))
            result.skipped.append(
                {name, address, QStringLiteral("holds characters XML cannot carry")});
        else
            feeds.append({name, address});
    }
    for (const Skipped& s : result.skipped)
        qCInfo(lcLibrary, "not exported: %s: %s", qPrintable(s.name), qPrintable(s.why));
    // The document is written even when every feed was skipped; it then has an empty body.
    result.document = Opml::write(feeds, created);
    result.feeds = feeds.size();
    return result;
}

Subscriptions::Export Subscriptions::exportToFile(const QString& path) const
{
    Export result = exportFeeds();
    // The whole document is built before the file at path is replaced.
    orThrow(TextFiles::replaceFile(path, result.document));
    return result;
}

QString Subscriptions::reportText(const ImportReport& report, qsizetype maxLines)
{
    // The line with the counts is always written; each heading follows with its lines only when it
    // has any.
    QString out = count(report.added.size(), "feed added", "feeds added") + QStringLiteral(", ") +
                  QStringLiteral("%1 skipped as already there, %2 skipped as unusable.\n")
                      .arg(report.alreadySaved.size())
                      .arg(report.unusable.size());
    QStringList renamed;
    for (const Added& a : report.added) {
        if (!a.listed.isEmpty())
            renamed.append(QStringLiteral("%1: saved as %2").arg(a.listed, a.name));
    }
    appendLines(out, QStringLiteral("Saved under another name:"), renamed, maxLines);
    appendLines(out, QStringLiteral("Already there:"), skippedLines(report.alreadySaved), maxLines);
    appendLines(out, QStringLiteral("Unusable:"), skippedLines(report.unusable), maxLines);
    // stoppedBy is set only when a failure ended the import early.
    if (!report.stoppedBy.isEmpty())
        out += QStringLiteral("The import stopped: %1. %2 not imported.\n")
                   .arg(report.stoppedBy, count(report.notReached, "outline", "outlines"));
    return out;
}

QString Subscriptions::skippedText(const QList<Skipped>& skipped)
{
    QString out;
    // A maxLines of -1 lists every skipped feed; with none skipped, the text stays empty.
    appendLines(out, count(skipped.size(), "feed not exported:", "feeds not exported:"),
                skippedLines(skipped), -1);
    return out;
}
