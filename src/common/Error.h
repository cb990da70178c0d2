#pragma once

#include <QByteArray>
#include <QString>
#include <exception>
#include <vector>

namespace uc {

// The program's one error type. It carries a text and, for what the database server rejected, the
// SQLSTATE and the Firebird error codes of the status vector, so that code can branch on a lock
// conflict without parsing text.
//
// A failure of the database's link or of a lock also carries its kind and what it concerns (the
// database's location, how long the program waited): the data layer says what happened, its text
// is the client's own, and the sentence the operator reads is composed from the kind above it
// (connection/FailureText.h).
class Error : public std::exception {
public:
    enum class Kind {
        Other,          // the text says it all
        AttachFailed,   // an attach the server refused or could not carry out
        OutOfReach,     // an attach that reached no server through the network
        NoAnswer,       // an attach the server never answered within seconds()
        Lost,           // the attachment went away (network, server shut down, attachment ended)
        LostAtCommit,   // the same during a commit: whether the server committed is not known
        LockNotGranted, // another connection held a lock longer than the transaction waits, seconds()
    };

    explicit Error(QString message, QString sqlState = {}, std::vector<long> gdsCodes = {});

    const QString& message() const noexcept { return m_message; }
    const QString& sqlState() const noexcept { return m_sqlState; }
    // Every Firebird error code of the status vector, in order; empty for the program's own errors.
    const std::vector<long>& gdsCodes() const noexcept { return m_gdsCodes; }
    // The first Firebird error code, or 0.
    long gdsCode() const noexcept { return m_gdsCodes.empty() ? 0 : m_gdsCodes.front(); }
    bool hasGdsCode(long code) const noexcept;

    Kind kind() const noexcept { return m_kind; }
    // The database location the failure concerns (empty when the kind is Other).
    const QString& location() const noexcept { return m_location; }
    // How long the program waited before it gave up (NoAnswer, LockNotGranted).
    int seconds() const noexcept { return m_seconds; }
    // The same error, of that kind.
    Error classified(Kind kind, const QString& location, int seconds = 0) const;

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_sqlState;
    std::vector<long> m_gdsCodes;
    QByteArray m_utf8;
    Kind m_kind = Kind::Other;
    QString m_location;
    int m_seconds = 0;
};

} // namespace uc
