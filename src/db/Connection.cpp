#include "db/Connection.h"

#include "common/Error.h"
#include "common/Win1252.h"
#include "db/ClientLibrary.h"
#include "db/Handles.h"
#include "db/Statement.h"

#include <QElapsedTimer>
#include <QStringList>
#include <chrono>
#include <iberror.h>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace uc::db {

namespace {

// A character that cannot be sent is often one that cannot be seen either (a control character,
// a letter the box's font lacks): each is named by its code point, "U+0081", a lone surrogate by
// its own value.
QString codePoints(const QString& characters) {
    QStringList names;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const QChar c = characters.at(i);
        if (c == QLatin1Char(' '))
            continue;
        char32_t point = c.unicode();
        if (c.isHighSurrogate() && i + 1 < characters.size() && characters.at(i + 1).isLowSurrogate())
            point = QChar::surrogateToUcs4(c, characters.at(++i));
        names << QStringLiteral("U+%1").arg(uint(point), 4, 16, QLatin1Char('0')).toUpper();
    }
    return names.join(QLatin1Char(' '));
}

// The client is handed these texts as C strings, which a NUL would end early: the part before it
// would name another database or library than the settings do, or be another statement. Refused,
// not cut.
void refuseNul(const QString& text, const QString& what) {
    if (text.contains(QChar(0)))
        throw Error(QStringLiteral("%1 contém o caractere nulo e não pode ser usado: %2")
                        .arg(what, QString(text).replace(QChar(0), QStringLiteral("\\0"))));
}

QByteArray encodeStatement(const QString& sql) {
    refuseNul(sql, QStringLiteral("O comando"));
    QByteArray bytes;
    QString bad;
    if (!win1252::encode(sql, &bytes, &bad))
        throw Error(QStringLiteral("O comando contém caracteres que não podem ser enviados ao banco de dados "
                                   "(Windows-1252): %1")
                        .arg(codePoints(bad)));
    return bytes;
}

// A parameter block of the client (database or transaction): a version byte, then tags, each
// with its value where it has one.
class ParameterBlock {
public:
    explicit ParameterBlock(char version) { m_bytes.append(version); }
    void tag(char t) { m_bytes.append(t); }
    // A value of up to 255 bytes, after its length.
    void string(char t, const QByteArray& value, const QString& what) {
        if (value.size() > 255)
            throw Error(QStringLiteral("%1 é longo demais para o cliente Firebird (mais de 255 bytes).").arg(what));
        m_bytes.append(t);
        m_bytes.append(char(value.size()));
        m_bytes.append(value);
    }
    // A four-byte integer, least significant byte first.
    void integer(char t, int value) {
        m_bytes.append(t);
        m_bytes.append(char(4));
        for (int i = 0; i < 4; ++i)
            m_bytes.append(char((unsigned(value) >> (8 * i)) & 0xFF));
    }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// An attach that failed, told by its kind: the server never answered, could not be reached, or
// refused or could not open the database.
Error attachFailure(const Error& e, const QString& location, bool timedOut) {
    if (timedOut)
        return e.classified(Error::Kind::NoAnswer, location, Connection::kConnectTimeoutSeconds);
    return e.classified(connectionLost(e) ? Error::Kind::OutOfReach : Error::Kind::AttachFailed, location);
}

} // namespace

bool connectionLost(const Error& e) {
    static const long lost[] = {
        isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection, isc_att_shutdown, isc_shutdown,
    };
    for (long code : lost) {
        if (e.hasGdsCode(code))
            return true;
    }
    return false;
}

struct Connection::Impl {
    QString name;
    QString vendorLib;
    std::vector<std::pair<QString, QString>> params;
    std::function<void()> beforeConnect;
    std::function<void(const QString&)> observer;
    std::function<void()> commitObserver;

    const ClientLibrary* lib = nullptr;
    AttachmentHandle attachment;
    TransactionHandle transaction; // the explicit one, from startTransaction()
    // Where every read outside the explicit one runs, from the first until endReads() or the
    // connection closes: read-only and read committed, so each statement sees what is committed
    // when it runs, and no round trip is spent to start and end one per read.
    TransactionHandle reads;
    // How long the explicit transaction waits for a lock held by another connection (0: no limit).
    int lockTimeoutSeconds = 0;
    // The statement of the last read, all its rows read. Freed at the start of the next call to the
    // client: the client sends a free without waiting for its answer, and sent on its own it would
    // cross the network by itself after every read.
    StatementHandle spent;
    unsigned dialect = 3;

    // What interrupt(), from another thread, may reach. Only the connection's own thread changes
    // the attachment, and never while a call is in progress.
    std::mutex interruptMutex;
    bool interrupted = false;
    FB_API_HANDLE inProgress{}; // the attachment of the call in progress, if it has one
    bool callInProgress = false;
    unsigned callNumber = 0;
    unsigned cancelledCall = 0; // the call that interrupt() first cancelled, and when
    std::chrono::steady_clock::time_point cancelledAt;

    void refuseWhenInterrupted() const {
        if (interrupted)
            throw Error(QStringLiteral("O programa está sendo encerrado: nada mais é enviado ao banco de dados."));
    }

    // Runs a call that interrupt() may cancel, and refuses it once the connection is interrupted.
    template <class Work> auto interruptible(Work&& work) {
        {
            std::lock_guard lock(interruptMutex);
            refuseWhenInterrupted();
            inProgress = attachment.value();
            callInProgress = true;
            ++callNumber;
        }
        struct Done {
            Impl& d;
            ~Done() {
                std::lock_guard lock(d.interruptMutex);
                d.inProgress = FB_API_HANDLE{};
                d.callInProgress = false;
            }
        } done{*this};
        return work();
    }

    enum class Access { ReadWrite, ReadOnly };

    TransactionHandle begin(Access access = Access::ReadWrite, int lockTimeoutSeconds = 0) {
        // Read committed that sees the latest committed version and waits on a locked row (for at
        // most that long, when given).
        ParameterBlock tpb(isc_tpb_version3);
        tpb.tag(access == Access::ReadOnly ? isc_tpb_read : isc_tpb_write);
        tpb.tag(isc_tpb_read_committed);
        tpb.tag(isc_tpb_rec_version);
        tpb.tag(isc_tpb_wait);
        if (lockTimeoutSeconds > 0)
            tpb.integer(isc_tpb_lock_timeout, lockTimeoutSeconds);
        TransactionBlock block{attachment.get(), int(tpb.bytes().size()), tpb.bytes().constData()};
        TransactionHandle started(*lib);
        Status status(*lib);
        status.call(lib->api().isc_start_multiple, started.get(), short(1), &block);
        return started;
    }

    // Ends the attachment without reporting anything: for a dead connection and the destructor.
    void drop() noexcept {
        spent.reset();
        transaction.reset();
        reads.reset();
        attachment.reset();
    }

    // The error a failed call is reported with. When the attachment is gone, the connection closes
    // itself, so that the next use attaches afresh through the before-connect hook. A lost
    // attachment and a lock that was not granted in time are told by their kind.
    Error failed(const Error& e, bool committing = false, qint64 elapsedMs = 0) {
        if (connectionLost(e)) {
            drop();
            return e.classified(committing ? Error::Kind::LostAtCommit : Error::Kind::Lost, location());
        }
        if (lockNotGranted(e, elapsedMs))
            return e.classified(Error::Kind::LockNotGranted, location(), lockTimeoutSeconds);
        return e;
    }

    // Firebird 3 reports a row lock whose wait ran out as it reports a row that the holder changed
    // and committed ("deadlock", "update conflicts with concurrent update"); only the time the
    // statement waited tells them apart. The server looks at its waits once a second, so one that
    // ran out may end up to a second early. Other locks' time-outs have a code of their own.
    bool lockNotGranted(const Error& e, qint64 elapsedMs) const {
        if (!transaction || lockTimeoutSeconds <= 0)
            return false;
        if (e.hasGdsCode(isc_lock_timeout))
            return true;
        return e.hasGdsCode(isc_deadlock) && e.hasGdsCode(isc_update_conflict) &&
               elapsedMs >= (lockTimeoutSeconds - 1) * qint64(1000);
    }

    QString param(const QString& name) const {
        for (const auto& [n, v] : params) {
            if (n.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        }
        return {};
    }
    QString location() const { return param(QStringLiteral("Database")); }

    // Runs a statement in the explicit transaction, or outside it: a read in the connection's
    // transaction for reads, anything else in a transaction of its own, committed at the end.
    template <class Work> auto run(Access access, Work&& work) {
        TransactionHandle own;
        QElapsedTimer took;
        took.start();
        try {
            return interruptible([&] {
                spent.reset();
                isc_tr_handle* t = transaction ? transaction.get() : nullptr;
                if (!t && access == Access::ReadOnly) {
                    if (!reads)
                        reads = begin(Access::ReadOnly);
                    t = reads.get();
                }
                if (!t) {
                    own = begin(access);
                    t = own.get();
                }
                if constexpr (std::is_void_v<decltype(work(t))>) {
                    work(t);
                    if (own)
                        own.commit();
                } else {
                    auto result = work(t);
                    if (own)
                        own.commit();
                    return result;
                }
            });
        } catch (const Error& e) {
            own.reset();
            throw failed(e, false, took.elapsed());
        }
    }
};

Connection::Connection() : d(std::make_unique<Impl>()) {}

Connection::~Connection() {
    d->drop();
}

void Connection::setConnectionName(const QString& name) {
    d->name = name;
}

const QString& Connection::connectionName() const {
    return d->name;
}

void Connection::setVendorLib(const QString& path) {
    d->vendorLib = path;
}

const QString& Connection::vendorLib() const {
    return d->vendorLib;
}

void Connection::setParam(const QString& name, const QString& value) {
    for (auto& [n, v] : d->params) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) {
            n = name;
            v = value;
            return;
        }
    }
    d->params.emplace_back(name, value);
}

QString Connection::param(const QString& name) const {
    return d->param(name);
}

const std::vector<std::pair<QString, QString>>& Connection::params() const {
    return d->params;
}

void Connection::setBeforeConnect(std::function<void()> hook) {
    d->beforeConnect = std::move(hook);
}

void Connection::open() {
    if (d->attachment)
        return;
    {
        std::lock_guard lock(d->interruptMutex);
        d->refuseWhenInterrupted();
    }
    if (d->beforeConnect)
        d->beforeConnect();
    if (d->vendorLib.isEmpty())
        throw Error(QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: (nenhuma indicada)"));
    const QString location = param(QStringLiteral("Database"));
    refuseNul(d->vendorLib, QStringLiteral("O caminho da biblioteca do cliente Firebird"));
    refuseNul(location, QStringLiteral("O local do banco de dados"));
    const ClientLibrary& lib = ClientLibrary::load(d->vendorLib);

    bool dialectOk = false;
    const unsigned dialect = param(QStringLiteral("SQLDialect")).toUInt(&dialectOk);

    ParameterBlock dpb(isc_dpb_version1);
    dpb.string(isc_dpb_user_name, param(QStringLiteral("User_Name")).toLocal8Bit(), QStringLiteral("O usuário"));
    dpb.string(isc_dpb_password, param(QStringLiteral("Password")).toLocal8Bit(), QStringLiteral("A senha"));
    dpb.integer(isc_dpb_sql_dialect, int(dialectOk ? dialect : 3));
    const QString charSet = param(QStringLiteral("ServerCharSet"));
    if (!charSet.isEmpty())
        dpb.string(isc_dpb_lc_ctype, charSet.toLatin1(), QStringLiteral("O conjunto de caracteres"));
    // How long the client waits for the server to answer the connection at all.
    dpb.integer(isc_dpb_connect_timeout, kConnectTimeoutSeconds);
    const QByteArray database = location.toLocal8Bit();
    // The client takes the location's length in a short; 0 stands for a text that ends at its NUL.
    const short databaseLength = database.size() <= 0x7FFF ? short(database.size()) : short(0);

    AttachmentHandle attachment(lib);
    d->interruptible([&] {
        Status status(lib);
        QElapsedTimer waited;
        waited.start();
        try {
            status.call(lib.api().isc_attach_database, databaseLength, database.constData(), attachment.get(),
                        short(dpb.bytes().size()), dpb.bytes().constData());
        } catch (const Error& e) {
            throw attachFailure(e, location, waited.elapsed() >= kConnectTimeoutSeconds * 1000);
        }
    });
    d->lib = &lib;
    d->attachment = std::move(attachment);
    d->dialect = dialectOk ? dialect : 3;
}

void Connection::close() {
    if (!d->attachment)
        return;
    // Each step is tried once whatever the one before did; the transactions end before the
    // detach, which would refuse to leave one open. The first failure is reported.
    std::optional<Error> firstError;
    auto attempt = [&](auto&& step) {
        try {
            step();
        } catch (const Error& e) {
            if (!firstError)
                firstError = e;
        }
    };
    d->spent.reset();
    attempt([&] { d->transaction.rollback(); });
    attempt([&] { d->reads.rollback(); });
    attempt([&] { d->attachment.detach(); });
    if (firstError)
        throw *firstError;
}

bool Connection::connected() const {
    return bool(d->attachment);
}

bool Connection::inTransaction() const {
    return bool(d->transaction);
}

void Connection::startTransaction(int lockTimeoutSeconds) {
    if (d->transaction)
        throw Error(QStringLiteral("Já existe uma transação ativa nesta conexão."));
    open();
    try {
        d->transaction = d->interruptible([&] {
            d->spent.reset();
            return d->begin(Impl::Access::ReadWrite, lockTimeoutSeconds);
        });
        d->lockTimeoutSeconds = lockTimeoutSeconds;
    } catch (const Error& e) {
        throw d->failed(e);
    }
}

void Connection::commit() {
    if (!d->transaction)
        throw Error(QStringLiteral("Não há transação ativa para confirmar."));
    if (d->commitObserver)
        d->commitObserver();
    try {
        d->interruptible([&] {
            d->spent.reset();
            d->transaction.commit();
        });
    } catch (const Error& e) {
        throw d->failed(e, true);
    }
}

void Connection::rollback() {
    if (!d->transaction)
        return;
    try {
        d->spent.reset();
        d->transaction.rollback();
    } catch (const Error& e) {
        throw d->failed(e);
    }
}

void Connection::interrupt() {
    std::lock_guard lock(d->interruptMutex);
    d->interrupted = true;
    if (!d->callInProgress || d->inProgress == FB_API_HANDLE{} || !d->lib || d->lib->isShutDown())
        return;
    // The first time the server is asked to cancel the call; a call still running half a second
    // later is not being answered (a server that went silent): its network connection is closed.
    const auto now = std::chrono::steady_clock::now();
    if (d->cancelledCall != d->callNumber) {
        d->cancelledCall = d->callNumber;
        d->cancelledAt = now;
    }
    const bool abort = now - d->cancelledAt >= std::chrono::milliseconds(500);
    // A client without fb_cancel_operation cannot be asked: the call runs on, every later one is
    // refused, and a program that is ending does not wait for it beyond its deadline.
    if (!d->lib->api().fb_cancel_operation)
        return;
    FB_API_HANDLE handle = d->inProgress;
    ISC_STATUS_ARRAY status = {};
    // A failure means that nothing runs on the server yet, or no longer: the next call is refused
    // anyway, and a call that has just started is cancelled at the next interrupt().
    d->lib->api().fb_cancel_operation(status, &handle, abort ? fb_cancel_abort : fb_cancel_raise);
}

bool Connection::interrupted() const {
    std::lock_guard lock(d->interruptMutex);
    return d->interrupted;
}

void Connection::endReads() noexcept {
    if (!d->reads || !d->lib || d->lib->isShutDown())
        return;
    try {
        d->interruptible([&] {
            d->spent.reset();
            d->reads.commit();
        });
    } catch (const Error& e) {
        // One the server refused to end is ended with the attachment, at the latest; one that found
        // the connection gone has closed it, and no one is waiting to be told.
        d->failed(e);
    }
}

bool Connection::readsOpen() const {
    return bool(d->reads);
}

RowSet Connection::select(const QString& sql) {
    const QByteArray text = encodeStatement(sql);
    open();
    if (d->observer)
        d->observer(sql);
    return d->run(Impl::Access::ReadOnly, [&](isc_tr_handle* t) {
        return statement::select(*d->lib, d->attachment.get(), t, text, d->dialect, d->spent);
    });
}

void Connection::execute(const QString& sql) {
    const QByteArray text = encodeStatement(sql);
    open();
    if (d->observer)
        d->observer(sql);
    d->run(Impl::Access::ReadWrite,
           [&](isc_tr_handle* t) { statement::execute(*d->lib, d->attachment.get(), t, text, d->dialect); });
}

void Connection::setStatementObserver(std::function<void(const QString&)> observer) {
    d->observer = std::move(observer);
}

void Connection::setCommitObserver(std::function<void()> observer) {
    d->commitObserver = std::move(observer);
}

} // namespace uc::db
