#pragma once

#include "core/DataRoot.h"
#include "core/Failure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The saved feeds on disk: one small text file per feed, directly in the feed folder, named as
// the user chose and holding the feed's address on its first line. Nothing here ever replaces
// or truncates a feed file that is already there: saved feeds are the user's data.
class FeedStore {
public:
    // How a failed write, rename or delete is told apart by the dialogs.
    class Failure : public OperationFailed {
    public:
        enum class Kind {
            BlankName,     // no name was given; the user is asked for one
            BadName,       // the name is no valid feed name; the user is asked for another
            AlreadyExists, // something of that name is already in the folder
            Other,         // anything else: missing file, access denied, a folder in the way
        };
        Failure(Kind kind, const QString& why)
            : OperationFailed(why)
            , m_kind(kind)
        {
        }
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    enum class NameCheck { Valid, Empty, Bad };

    // One feed file as the list shows it. A file name on disk is a string of bytes that need
    // not be valid UTF-8; the entry keeps those bytes, so that opening, renaming and deleting
    // reach exactly the file listed, even when two names look alike.
    struct Entry {
        QString name;        // for people: the name as UTF-8, each byte that is none as U+FFFD
        QByteArray fileName; // the name on disk, byte for byte

        // The entry of a name typed or known to be valid text.
        static Entry named(const QString& name);
        bool operator==(const Entry&) const = default;
    };

    explicit FeedStore(const DataRoot& root);

    // A name as the user typed it, without leading and trailing spaces. Tabs and other white
    // space stay: they are part of the name.
    static QString trimSpaces(const QString& text);

    // Feed names follow the Windows file-name rules on every system, so a feed folder can be
    // carried between systems: none of \ / : * ? " < > |, no control characters, not "." or
    // "..", no device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 in any case, also with an
    // extension: "nul.txt"), no trailing dot or space, at most 255 bytes. A leading "." is
    // refused as well, because such a file is hidden here and would never show up in the list.
    static NameCheck checkName(const QString& name);

    // The address held by feed file text: the first line, without any LF or CR, without
    // leading and trailing spaces.
    static QString addressFromLine(const QString& firstLine);

    // The longest address a feed file keeps, in bytes of the locale's encoding. A first line
    // is read back up to this length, so a longer address is refused when it is saved rather
    // than cut when it is read.
    static constexpr qsizetype MaxAddressBytes = 65535;
    // Whether a feed file can keep address (spaces around it dropped) and give it back as it
    // is: no line break, at most MaxAddressBytes. The reason when not.
    static Result<void> checkAddress(const QString& address);

    QString folder() const { return m_root.feedFolder(); }

    // Creates the feed folder when missing (the folder only, not its parents). Throws
    // OperationFailed when it is missing and cannot be created, or when something other than a
    // folder stands in its place.
    void ensureFolder() const;

    // The feed files, in name order ignoring case. Hidden files, folders, links and anything
    // else that is no regular file are left out.
    QList<Entry> entries() const;
    // The entries' names.
    QStringList names() const;
    // A file name on disk as people read it: UTF-8, with each byte that is not part of a valid
    // UTF-8 sequence written as U+FFFD.
    static QString displayName(const QByteArray& fileName);

    // What in the folder has this name, ignoring case as Windows does; `except` (when given)
    // is not counted, so that a feed may change the case of its own name.
    struct Clash {
        bool file = false;  // a file
        bool other = false; // a folder or anything else
        bool any() const { return file || other; }
    };
    Clash clash(const QString& name, const QString& except = {}) const;
    Clash clash(const QString& name, const Entry& except) const;

    // The address in the feed file. Throws OperationFailed when the file cannot be read or is
    // empty, or when its first line is longer than an address can be.
    QString readAddress(const Entry& feed) const;
    QString readAddress(const QString& name) const { return readAddress(Entry::named(name)); }

    // Writes a new feed file holding `address` (trimmed of spaces) and CR LF; an address that
    // checkAddress refuses is refused with its reason (Kind::Other). The file is
    // created exclusively: when anything of that exact name exists, even one that appeared a
    // moment ago, this fails with AlreadyExists and leaves it alone. Callers check `clash`
    // first, which also covers the other letter cases.
    void create(const QString& name, const QString& address) const;

    // Renames feed `from` to `to` without ever replacing anything: fails with AlreadyExists
    // when another entry has the name `to` in any letter case, or when one appears meanwhile.
    void rename(const Entry& from, const QString& to) const;
    void rename(const QString& from, const QString& to) const { rename(Entry::named(from), to); }

    // Writes a new address into the feed file, replacing it whole in one step (a new file
    // renamed over it): the one change ever made to a saved feed's file, when its address has
    // moved for good and the user agreed. A read-only file is refused, as for remove().
    void replaceAddress(const Entry& feed, const QString& address) const;

    // Deletes the feed. A file the user may not write is refused, as a read-only file would be
    // on Windows.
    void remove(const Entry& feed) const;
    void remove(const QString& name) const { remove(Entry::named(name)); }

    // Moves the file at path from to path to in one step, never replacing anything at to: fails
    // with AlreadyExists when to exists.
    static void moveWithoutReplacing(const QByteArray& from, const QByteArray& to);

private:
    QString pathOfNewName(const QString& name) const;
    QByteArray pathOfListedFile(const Entry& feed) const;

    DataRoot m_root;
};
