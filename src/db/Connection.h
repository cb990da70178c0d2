#pragma once

#include "db/RowSet.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace uc {
class Error;
}

namespace uc::db {

// The error says that the attachment is gone (network failure, server shutdown, attachment
// killed): the connection has closed itself, and the next use attaches afresh.
bool connectionLost(const Error& e);

// One attachment to a Firebird database, configured by a name=value parameter list and the path of
// the client library, and opened on demand. Every statement the program sends goes through
// select() or execute(): that is where its text is converted to Windows-1252 (a character that
// Windows-1252 lacks is refused before anything is sent) and where statement observers hear of it.
//
// With an explicit transaction, statements run in it. Without one, every select() runs in the
// connection's one transaction for reads: read-only and read committed, started at the first read
// and kept until endReads(), so that each read sees what is committed when it runs and costs no
// round trip to the server but its own; any other statement runs in a transaction of its own,
// committed when it is done.
// Every failure is thrown as uc::Error. When the server reports the attachment lost (network
// failure, shutdown, attachment killed), the connection closes itself, dropping its transactions,
// so that the next use attaches afresh through the before-connect hook. What failed is told by the
// error's kind (uc::Error::Kind), with the database's location: an attach that reached no server,
// that got no answer or that was refused; an attachment lost, also during a commit; a lock that
// another connection held longer than the transaction waits. The text is the client's own.
//
// select() gives every value as text: numbers as the server writes them ("12.50"), dates as
// dd/mm/yyyy, times as hh:mm:ss, timestamps as dd/mm/yyyy hh:mm:ss, CHAR values with their
// trailing blanks, text blobs whole and binary blobs as hexadecimal digits.
class Connection {
public:
    // How long an attach waits for the server to answer at all before it gives up. A server answers
    // in milliseconds on a network and in well under a second over a slow link; a port that
    // accepts connections and never answers (a wrong port, a firewall, a server that hangs) would
    // otherwise hold the program for the client's default of three minutes per attach.
    static constexpr int kConnectTimeoutSeconds = 15;

    Connection();
    ~Connection(); // rolls back an open transaction, detaches
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The name the window gives the connection ("QOR75"); it only names it.
    void setConnectionName(const QString& name);
    const QString& connectionName() const;

    // Path of the client library; loaded at the next opening (see ClientLibrary for how a Windows
    // path is taken on other hosts).
    void setVendorLib(const QString& path);
    const QString& vendorLib() const;

    // Replaces the entry whose name matches without regard to letter case, or appends one.
    void setParam(const QString& name, const QString& value);
    // The value of the entry whose name matches without regard to case; empty when none.
    QString param(const QString& name) const;
    const std::vector<std::pair<QString, QString>>& params() const;

    // Called synchronously on every change from closed to open, before the attach; an error it
    // throws aborts the opening and the connection stays closed.
    void setBeforeConnect(std::function<void()> hook);

    // Runs the before-connect hook, loads the client library and attaches with User_Name,
    // Password, SQLDialect, ServerCharSet and Database, waiting at most kConnectTimeoutSeconds
    // for the server to answer. A failed attach is of kind OutOfReach, NoAnswer or AttachFailed.
    // Does nothing when already open.
    void open();
    // Rolls back the open transaction, then detaches; does nothing when closed. The connection is
    // closed afterwards even when this throws.
    void close();
    bool connected() const;

    // Read committed, waiting on locks (for at most lockTimeoutSeconds, when given; then a statement
    // that meets a lock fails with an error of kind LockNotGranted). Starting opens the connection
    // when it is closed, and is an error while a transaction is active. Committing with none active
    // is an error; rolling back with none active does nothing (a failure path may not know whether
    // it started one). A failed statement leaves the transaction active. A commit that loses the
    // connection cannot know whether the server committed: its error is of kind LostAtCommit.
    bool inTransaction() const;
    void startTransaction(int lockTimeoutSeconds = 0);
    void commit();
    void rollback();

    // Ends the transaction for reads, when there is one (one round trip); the next read starts
    // another. Never fails: a connection found lost closes itself, and the next use attaches afresh.
    void endReads() noexcept;
    bool readsOpen() const;

    // Opens the connection when closed; runs the text and reads its whole result.
    RowSet select(const QString& sql);
    // Opens the connection when closed; runs a statement that returns no rows.
    void execute(const QString& sql);

    // Hears the text of every statement just before it is sent (tests count reloads with it).
    void setStatementObserver(std::function<void(const QString&)> observer);
    // Hears every commit of the explicit transaction just before it is sent.
    void setCommitObserver(std::function<void()> observer);

    // For a program that is ending, and the only call that another thread may make: the statement,
    // start of transaction or commit in progress is cancelled by the server (it fails in its own
    // thread with the server's "operation was cancelled"), and every later one, and any opening,
    // fails at once with uc::Error. Rolling back and closing still work, so that the thread that
    // is unwinding rolls its transaction back. Each call cancels again what runs at that moment; a
    // call that the server still has not ended half a second after the first cancel has its
    // network connection closed (a server that no longer answers).
    void interrupt();
    bool interrupted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace uc::db
