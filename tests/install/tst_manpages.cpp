// Each program's --help against its man page: the same options with the same value names, every
// argument in the synopsis, and one version in --version and in the page's title line. A new
// option fails here until the man page describes it.

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct Run {
    int exitCode = -1;
    QString out;
};

Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
}

// "-h, --help" or "--item <N>": the option names as written, then the value's name in brackets.
QString optionKey(const QStringList& names, const QString& valueName)
{
    return names.join(QStringLiteral(", ")) +
           (valueName.isEmpty() ? QString() : QStringLiteral(" <%1>").arg(valueName));
}

// The entries of one section of QCommandLineParser's help ("Options:", "Arguments:"): lines
// indented by two spaces, up to the gap before the description. Wrapped descriptions are indented
// further and are skipped.
QStringList helpEntries(const QString& help, const QString& section)
{
    QStringList entries;
    bool inside = false;
    static const QRegularExpression entry(QStringLiteral("^  (\\S.*?)(?:\\s{2,}|$)"));
    for (const QString& line : help.split(u'\n')) {
        if (!line.startsWith(u' ')) {
            inside = line == section;
            continue;
        }
        const QRegularExpressionMatch m = entry.match(line);
        if (inside && m.hasMatch())
            entries << m.captured(1);
    }
    return entries;
}

// Roff source to plain words: font changes dropped, escaped hyphens made plain, macro names and
// quotes removed.
QString plainRoff(QString line)
{
    static const QRegularExpression font(QStringLiteral("\\\\f(?:\\[[^\\]]*\\]|\\(..|.)"));
    line.remove(font);
    line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    if (line.startsWith(u'.'))
        line = line.section(u' ', 1);
    line.remove(u'"');
    return line.simplified();
}

// The lines of one ".SH" section of a man page.
QStringList manSection(const QString& page, const QString& name)
{
    QStringList lines;
    bool inside = false;
    for (const QString& line : page.split(u'\n')) {
        if (line.startsWith(QStringLiteral(".SH ")))
            inside = plainRoff(line) == name;
        else if (inside)
            lines << line;
    }
    return lines;
}

// The tag lines of the tagged paragraphs (".TP") under OPTIONS, as option keys.
QStringList manOptions(const QString& page)
{
    QStringList keys;
    const QStringList lines = manSection(page, QStringLiteral("OPTIONS"));
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != QStringLiteral(".TP"))
            continue;
        QStringList names;
        QString valueName;
        for (QString word : plainRoff(lines[i + 1]).split(u' ', Qt::SkipEmptyParts)) {
            if (word.startsWith(u'-'))
                names << word.remove(u',');
            else
                valueName = word;
        }
        keys << optionKey(names, valueName);
    }
    return keys;
}

QStringList helpOptions(const QString& help)
{
    QStringList keys;
    for (const QString& entry : helpEntries(help, QStringLiteral("Options:"))) {
        static const QRegularExpression spec(QStringLiteral("^(.*?)(?: <(\\S+)>)?$"));
        const QRegularExpressionMatch m = spec.match(entry);
        keys << optionKey(m.captured(1).split(QStringLiteral(", ")), m.captured(2));
    }
    return keys;
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestManPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpMatchesManPage_data();
    void helpMatchesManPage();
    void parsesBothForms();
};

void TestManPages::helpMatchesManPage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("manPage");
    QTest::newRow("tarnel-feed") << QStringLiteral(TARNEL_FEED)
                                 << QStringLiteral(MAN_DIR "/tarnel-feed.1");
    QTest::newRow("tarnel-rss") << QStringLiteral(TARNEL_RSS)
                                << QStringLiteral(MAN_DIR "/tarnel-rss.1");
}

void TestManPages::helpMatchesManPage()
{
    QFETCH(QString, program);
    QFETCH(QString, manPage);
    const QString page = readText(manPage);
    QVERIFY2(!page.isEmpty(), qPrintable(manPage));
    const Run help = run(program, {QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);

    const QStringList shown = helpOptions(help.out);
    const QStringList documented = manOptions(page);
    QVERIFY2(shown.contains(QStringLiteral("-h, --help")), qPrintable(help.out));
    const auto missingFrom = [](const QStringList& from, const QStringList& in) {
        QStringList missing;
        for (const QString& key : from) {
            if (!in.contains(key))
                missing << key;
        }
        return missing.join(QStringLiteral("; "));
    };
    const QString undocumented = missingFrom(shown, documented);
    const QString stale = missingFrom(documented, shown);
    QVERIFY2(undocumented.isEmpty() && stale.isEmpty(),
             qPrintable(QStringLiteral("%1 --help shows, %2 does not describe: [%3]; %2 describes, "
                                       "--help does not show: [%4]")
                            .arg(program,
                                 QStringLiteral("resources/man/") + QFileInfo(manPage).fileName() +
                                     QStringLiteral(".in"),
                                 undocumented, stale)));

    const QString synopsis = plainRoff(manSection(page, QStringLiteral("SYNOPSIS")).join(u' '));
    for (const QString& argument : helpEntries(help.out, QStringLiteral("Arguments:"))) {
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(argument));
        QVERIFY2(synopsis.contains(word), qPrintable(argument + QStringLiteral(" in ") + synopsis));
    }

    const Run version = run(program, {QStringLiteral("--version")});
    QCOMPARE(version.exitCode, 0);
    const QString name = QFileInfo(program).fileName();
    QCOMPARE(version.out, QStringLiteral("%1 %2\n").arg(name, QStringLiteral(VERSION)));
    const QString titleLine = page.section(u'\n', 0, 0);
    QVERIFY2(titleLine.contains(QStringLiteral("\"Tarnel RSS " VERSION "\"")),
             qPrintable(titleLine));
}

// The parsers above on a help text and a page written here, so that a change in either format
// cannot quietly leave them comparing two empty lists.
void TestManPages::parsesBothForms()
{
    const QString help = QStringLiteral("Usage: x [options] ADDRESS\nDoes things.\n\nOptions:\n"
                                        "  -h, --help        Displays help on commandline\n"
                                        "                    options.\n"
                                        "  --item <N>        Print item N.\n"
                                        "  --a-long-option-name-that-fills-the-column <VALUE>\n"
                                        "                    Wrapped under.\n\n"
                                        "Arguments:\n  ADDRESS           Where from.\n");
    QCOMPARE(helpOptions(help),
             (QStringList{QStringLiteral("-h, --help"), QStringLiteral("--item <N>"),
                          QStringLiteral("--a-long-option-name-that-fills-the-"
                                         "column <VALUE>")}));
    QCOMPARE(helpEntries(help, QStringLiteral("Arguments:")),
             QStringList{QStringLiteral("ADDRESS")});

    const QString page =
        QStringLiteral(".TH X 1\n.SH SYNOPSIS\n.B x\n.I ADDRESS\n"
                       ".SH OPTIONS\n.TP\n\\fB\\-h\\fR, \\fB\\-\\-help\\fR\nHelp.\n"
                       ".TP\n.BI \\-\\-item \" N\"\nItem.\n.SH EXIT STATUS\n"
                       ".TP\n.B 0\nDone.\n");
    QCOMPARE(manOptions(page),
             (QStringList{QStringLiteral("-h, --help"), QStringLiteral("--item <N>")}));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"
