#pragma once

#include "core/Failure.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A thin layer over SQLite's C interface: a connection, its prepared statements, and failures
// that keep SQLite's result code, so that the store can tell a busy database (wait and try
// again) from a full disk (give up, say why) from a damaged file (set it aside).
namespace Sqlite {

// Writes text as UTF-8 to out, which has room for three bytes for each of its units; returns
// the end of what it wrote.
char* appendUtf8(char* out, QStringView text);

// A failed SQLite call: OperationFailed with the extended result code.
class Error : public OperationFailed {
public:
    Error(int code, const QString& why)
        : OperationFailed(why)
        , m_code(code)
    {
    }
    int code() const { return m_code; }
    int primaryCode() const { return m_code & 0xFF; }
    // Another connection holds a lock: the same step may succeed a moment later.
    bool isBusy() const;
    // The file is no database, or not a whole one.
    bool isDamage() const;

private:
    int m_code;
};

class Statement;

// One connection to a database file. Not to be shared between threads: each thread that
// reads or writes opens its own.
class Connection {
public:
    enum class Access { ReadWrite, ReadOnly };

    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens the file (creating it when it is missing and access allows writing). Throws Error.
    static Connection open(const QString& path, Access access);

    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const { return m_access == Access::ReadOnly; }
    // Runs SQL without results (several statements may follow one another). Throws Error.
    void exec(const char* sql);
    // The first column of the first row of a query, as text; empty when it gives no row.
    QString textOf(const char* sql);
    qint64 integerOf(const char* sql);
    qint64 lastInsertId() const;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    void close();

    sqlite3* handle() const { return m_db; }
    // The failure of the last call, with SQLite's words for it after `doing`.
    [[noreturn]] void fail(int code, const char* doing) const;

private:
    sqlite3* m_db = nullptr;
    Access m_access = Access::ReadWrite;
};

// A prepared statement, reset to be run again with other values.
class Statement {
public:
    Statement(const Connection& connection, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Values bind to the parameters ?1, ?2, ... (counted from 1). Text is bound as UTF-8.
    Statement& bind(int index, qint64 value);
    Statement& bind(int index, const QString& text);
    Statement& bind(int index, const QByteArray& blob);
    // Text already in UTF-8, bound as text, not as a blob.
    Statement& bindText(int index, const QByteArray& utf8);
    Statement& bindNull(int index);

    // The next row: true while there is one. Throws Error.
    bool step();
    // Runs a statement that gives no rows.
    void run();
    // Ready for new values.
    void reset();

    bool isNull(int column) const;
    qint64 integer(int column) const;
    QString text(int column) const;
    // The same, as the UTF-8 the store holds.
    QByteArray utf8Text(int column) const;
    // The same, read in place: valid until the next step or reset.
    QByteArrayView utf8View(int column) const;
    QByteArray blob(int column) const;

private:
    const Connection& m_connection;
    sqlite3_stmt* m_statement = nullptr;
    // Bytes bound until the next reset: SQLite reads them in place.
    QList<QByteArray> m_bound;
    // The UTF-8 of the texts bound, one buffer per parameter, kept from one row to the next so
    // that binding a row takes no allocation.
    std::vector<std::vector<char>> m_utf8;
};

} // namespace Sqlite
