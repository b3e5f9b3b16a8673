/*
 * Wraps SQLite's C interface so that every failure comes back as a thrown Error carrying the
 * extended result code and SQLite's own message. A Connection owns one sqlite3 handle and can be
 * moved but not copied; a Statement is prepared on a Connection, borrows it by reference and must
 * not outlive it. Values are bound, then step() is called until it returns false, then reset()
 * readies the statement for the next row. Bound texts and byte arrays are handed to SQLite without
 * copying, so the Statement keeps them alive until reset.
 */
#include "store/Sqlite.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace Sqlite {

bool Error::isBusy() const
{
    // SQLITE_LOCKED counts as busy too: both mean another connection is in the way for now.
    return primaryCode() == SQLITE_BUSY || primaryCode() == SQLITE_LOCKED;
}

bool Error::isDamage() const
{
    return primaryCode() == SQLITE_CORRUPT || primaryCode() == SQLITE_NOTADB;
}

// When the text is not all ASCII, the encoder rewrites it from the start of out, over the ASCII
// prefix already copied.
char* appendUtf8(char* out, QStringView text)
{
    // Most texts of a feed are ASCII, and short: four units at a time, without setting up an
    // encoder for each. The first text that is not ASCII goes to the encoder whole.
    const auto* units = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 four;
        std::memcpy(&four, units + i, sizeof four);
        // The mask tests the bits above 0x7F in each 16-bit unit: 'A' (0x0041) gives 0, but 'é'
        // (0x00E9) leaves 0x0080 set and ends the fast loop.
        if (four & 0xFF80FF80FF80FF80ULL)
            break;
        out[i] = char(units[i]);
        out[i + 1] = char(units[i + 1]);
        out[i + 2] = char(units[i + 2]);
        out[i + 3] = char(units[i + 3]);
    }
    // Copies the last one to three units, or stops at the first unit that is not ASCII.
    for (; i < n && units[i] < 0x80; ++i)
        out[i] = char(units[i]);
    if (i == n)
        return out + n;
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    return utf8.appendToBuffer(out, text);
}

Connection::~Connection()
{
    close();
}

// Nulling the other handle keeps its destructor from closing the connection that has moved here.
Connection::Connection(Connection&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_access(other.m_access)
{
}

Connection& Connection::operator=(Connection&& other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_access = other.m_access;
    }
    return *this;
}

Connection Connection::open(const QString& path, Access access)
{
    Connection c;
    c.m_access = access;
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    // NOMUTEX leaves SQLite's per-connection locking off, which holds only while each connection
    // stays on one thread.
    const int code = sqlite3_open_v2(path.toUtf8().constData(), &c.m_db, flags, nullptr);
    // Even after a failure SQLite may hand back a handle; c's destructor closes it as the
    // exception leaves.
    if (code != SQLITE_OK) {
        const QString why = c.m_db ? QString::fromUtf8(sqlite3_errmsg(c.m_db))
                                   : QString::fromUtf8(sqlite3_errstr(code));
        throw Error(code, QStringLiteral("cannot open %1: %2").arg(path, why));
    }
    // From here on, error codes are extended, which is why Error masks them with primaryCode().
    sqlite3_extended_result_codes(c.m_db, 1);
    return c;
}

void Connection::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    // Nulling the handle makes a second close, such as the destructor's after an explicit one, do
    // nothing.
    m_db = nullptr;
}

void Connection::fail(int code, const char* doing) const
{
    const QString words =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    throw Error(code, QStringLiteral("%1: %2").arg(QLatin1StringView(doing), words));
}

void Connection::exec(const char* sql)
{
    const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK)
        fail(sqlite3_extended_errcode(m_db), "cannot run a statement of the store");
}

// A query that yields no row returns an empty string, and integerOf returns 0, just as a real
// empty text or 0 would.
QString Connection::textOf(const char* sql)
{
    Statement s(*this, sql);
    return s.step() ? s.text(0) : QString();
}

qint64 Connection::integerOf(const char* sql)
{
    Statement s(*this, sql);
    return s.step() ? s.integer(0) : 0;
}

qint64 Connection::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int Connection::changes() const
{
    return sqlite3_changes(m_db);
}

Statement::Statement(const Connection& connection, const char* sql)
    : m_connection(connection)
{
    // PERSISTENT tells SQLite the statement will be reused through reset() and not prepared again.
    const int code = sqlite3_prepare_v3(connection.handle(), sql, -1, SQLITE_PREPARE_PERSISTENT,
                                        &m_statement, nullptr);
    if (code != SQLITE_OK)
        connection.fail(sqlite3_extended_errcode(connection.handle()), "cannot read the store");
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement& Statement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

Statement& Statement::bind(int index, const QString& text)
{
    if (index < 1)
        return *this;
    // One buffer per parameter index, so index 3 makes room for three buffers; they only grow, and
    // reset() keeps them.
    if (m_utf8.size() < size_t(index))
        m_utf8.resize(size_t(index));
    std::vector<char>& buffer = m_utf8[size_t(index) - 1];
    // Three bytes of UTF-8 at most for each UTF-16 unit.
    const size_t room = size_t(text.size()) * 3 + 1;
    if (buffer.size() < room)
        buffer.resize(room);
    char* const begin = buffer.data();
    char* const end = appendUtf8(begin, text);
    // SQLITE_STATIC is enough here because the buffer stays in place until this index is bound
    // again.
    sqlite3_bind_text(m_statement, index, begin, int(end - begin), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bindText(int index, const QByteArray& utf8)
{
    // Keeping the array in m_bound keeps its bytes alive until reset(), since SQLite reads them in
    // place.
    m_bound.append(utf8);
    const QByteArray& bytes = m_bound.last();
    sqlite3_bind_text(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bind(int index, const QByteArray& blob)
{
    m_bound.append(blob);
    const QByteArray& bytes = m_bound.last();
    sqlite3_bind_blob(m_statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
    return *this;
}

Statement& Statement::bindNull(int index)
{
    sqlite3_bind_null(m_statement, index);
    return *this;
}

bool Statement::step()
{
    const int code = sqlite3_step(m_statement);
    if (code == SQLITE_ROW)
        return true;
    if (code == SQLITE_DONE)
        return false;
    // fail never returns, so no value follows.
    m_connection.fail(sqlite3_extended_errcode(m_connection.handle()),
                      "cannot read or write the store");
}

void Statement::run()
{
    // Any rows are read and dropped; reset() then clears the bindings and the kept arrays.
    while (step()) {
    }
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
    m_bound.clear();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString Statement::text(int column) const
{
    // The text is fetched before its byte count, so the count is that of the UTF-8 form; a NULL
    // column gives an empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray Statement::utf8Text(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArrayView Statement::utf8View(int column) const
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return QByteArrayView(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray Statement::blob(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

} // namespace Sqlite
