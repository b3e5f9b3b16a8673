#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

class ReadingBudget;

// What a repairing parse makes good before it reads a document that is not well-formed once
// more (see XmlDocument). The repaired text is UTF-8 without an XML declaration:
// - decoded by its byte-order mark, else its declared encoding, else as UTF-8; bytes that are not
//   valid in that encoding are read as windows-1252, as browsers do, and so is ISO-8859-1;
// - whatever comes before the XML declaration, or before the first markup, is gone;
// - characters XML forbids are dropped, and so are references to them;
// - HTML's named character references become the characters they stand for, a reference to an
//   entity nobody declared stays as text, and so does an "&" that starts no reference.
// Character data sections and comments keep their text as it is.
//
// The text comes out piece by piece, as the parser asks for it, so that the repaired document
// never stands whole in memory: UTF-8 and windows-1252 are decoded where they lie, and only a
// document in UTF-16, UTF-32 or another legacy encoding is converted first, once, to UTF-8. Every
// byte is looked at a bounded number of times, and the reading's budget is checked as it goes.
class XmlRepair {
public:
    // bytes and budget must outlive the repair.
    XmlRepair(const QByteArray& bytes, ReadingBudget& budget);

    // The next piece of the repaired text, at most length bytes, into buffer: its length, 0 at
    // the end of the text, -1 once the budget is spent.
    int read(char* buffer, int length);

    // The whole repaired text (empty when the budget ran out); for when one piece is wanted.
    static QByteArray repairedText(const QByteArray& bytes, ReadingBudget& budget);

    // The encoding a document declares in its XML declaration, as written; empty when none.
    static QString declaredEncoding(const QByteArray& bytes);

private:
    enum class Bytes { Utf8, Windows1252 };

    bool prepare();
    bool convert(int encoding, QByteArrayView bytes);
    bool convertLegacy(const QByteArray& label, QByteArrayView bytes);
    bool tick();
    qsizetype documentStart() const;

    char32_t decode(qsizetype at, int& length) const;
    QByteArray decoded(qsizetype from, qsizetype to) const;
    void appendUtf8(char32_t c);
    void copyChar();

    void step(qsizetype target);
    void plain(qsizetype target);
    void copyRange(qsizetype target);
    void markup();
    void copyThrough(QByteArrayView end);
    void doctype();
    void declareEntities(qsizetype from, qsizetype to);
    void reference();

    const QByteArray& m_bytes;
    ReadingBudget& m_budget;
    bool m_prepared = false;
    // The one converted copy of a document that is neither UTF-8 nor windows-1252.
    QByteArray m_converted;
    QByteArrayView m_text;
    Bytes m_encoding = Bytes::Utf8;
    qsizetype m_at = 0;
    // The end of a stretch that is copied as written (a comment, a document type, ...).
    qsizetype m_copyUntil = 0;
    QByteArray m_out;
    // The entities the document declares, as UTF-8.
    QSet<QByteArray> m_declared;
    unsigned m_ticks = 0;
};
