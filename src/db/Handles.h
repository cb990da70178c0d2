#pragma once

#include "db/ClientLibrary.h"

#include <utility>

namespace uc::db {

// Move-only owners of the client's handles (attachment, transaction, statement, blob), each ended
// in one way: the call that ends it (rollback, detach, free, close) empties the handle whether it
// succeeds or fails, and a failure is thrown. A commit or a drop of the database that fails leaves
// its transaction or attachment as it was, still to be ended: the owner keeps it.
// An owner destroyed while it still holds a handle ends it with its usual call and reports nothing.
// Nothing is touched after the library was shut down: the client took everything with it.
template <class Derived> class Handle {
public:
    Handle() = default;
    explicit Handle(const ClientLibrary& lib) : m_lib(&lib) {}
    Handle(Handle&& o) noexcept : m_lib(o.m_lib), m_h(std::exchange(o.m_h, FB_API_HANDLE{})) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            m_lib = o.m_lib;
            m_h = std::exchange(o.m_h, FB_API_HANDLE{});
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    // Where the client reads the handle, and where a call that opens one writes it.
    FB_API_HANDLE* get() { return &m_h; }
    FB_API_HANDLE value() const { return m_h; }
    explicit operator bool() const { return m_h != FB_API_HANDLE{}; }

    // Ends the handle with its usual call, reporting nothing: for destructors, error paths and
    // dead connections.
    void reset() noexcept {
        try {
            end(&Derived::usualEnd);
        } catch (...) {
        }
    }

protected:
    // The one way a handle ends. An empty handle has nothing to end.
    template <class Call> void end(Call call) {
        FB_API_HANDLE h = std::exchange(m_h, FB_API_HANDLE{});
        if (h == FB_API_HANDLE{} || !m_lib || m_lib->isShutDown())
            return;
        Status status(*m_lib);
        call(m_lib->api(), status, &h);
    }

    // A call that ends the handle when it succeeds and leaves it as it was when it fails.
    template <class Call> void endOrKeep(Call call) {
        Status status(*m_lib);
        call(m_lib->api(), status, &m_h);
        m_h = FB_API_HANDLE{};
    }

    const ClientLibrary* m_lib = nullptr;
    FB_API_HANDLE m_h{};
};

// Rolls back when destroyed while active.
class TransactionHandle : public Handle<TransactionHandle> {
public:
    using Handle::Handle;
    static void usualEnd(const ClientApi& api, Status& s, FB_API_HANDLE* h) { s.call(api.isc_rollback_transaction, h); }
    // A commit that fails leaves the transaction active: the owner rolls it back (or the
    // destructor does).
    void commit() {
        endOrKeep([](const ClientApi& api, Status& s, FB_API_HANDLE* h) { s.call(api.isc_commit_transaction, h); });
    }
    void rollback() { end(&usualEnd); }
};

// Detaches when destroyed; the owner ends its transactions first.
class AttachmentHandle : public Handle<AttachmentHandle> {
public:
    using Handle::Handle;
    static void usualEnd(const ClientApi& api, Status& s, FB_API_HANDLE* h) { s.call(api.isc_detach_database, h); }
    void detach() { end(&usualEnd); }
    // Drops the database; when that fails the attachment stays, to be detached.
    void dropDatabase() {
        endOrKeep([](const ClientApi& api, Status& s, FB_API_HANDLE* h) { s.call(api.isc_drop_database, h); });
    }
};

// Freed (its cursor closed with it) when destroyed.
class StatementHandle : public Handle<StatementHandle> {
public:
    using Handle::Handle;
    static void usualEnd(const ClientApi& api, Status& s, FB_API_HANDLE* h) {
        s.call(api.isc_dsql_free_statement, h, static_cast<unsigned short>(DSQL_drop));
    }
    void free() { end(&usualEnd); }
};

class BlobHandle : public Handle<BlobHandle> {
public:
    using Handle::Handle;
    static void usualEnd(const ClientApi& api, Status& s, FB_API_HANDLE* h) { s.call(api.isc_close_blob, h); }
    void close() { end(&usualEnd); }
};

} // namespace uc::db
