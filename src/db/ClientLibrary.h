#pragma once

#include "common/Error.h"
#include "db/ClientApi.h"

#include <QString>
#include <utility>

namespace uc::db {

// The Firebird client library, loaded at run time from a connection's VendorLib path: any client
// from Firebird 2.1 to 5 of the program's own width. Every entry the program calls is taken from it
// by name, once, into api(); see ClientApi.h for the entries a client may lack and what the program
// does without each. Each file is loaded once and never unloaded (unloading it makes the client
// abort later); every loaded library is shut down (fb_shutdown, where the client has it) when the
// application object goes away or, failing that, at exit.
class ClientLibrary {
public:
    // The loaded library for a VendorLib path. On a host other than Windows a Windows-shaped path
    // (a drive letter, a backslash, or a bare *.dll name) stands for the system client library.
    // Throws uc::Error naming the path when the library cannot be loaded or is no Firebird client.
    static ClientLibrary& load(const QString& vendorLib);
    // The file that load() opens for a VendorLib path.
    static QString fileFor(const QString& vendorLib);
    // Shuts every loaded library down; afterwards no connection may be opened. Safe to call twice.
    static void shutdownAll();
    // A client library from Firebird 2.5 on catches SIGINT and SIGTERM itself: it shuts every
    // connection down and returns, leaving the program running on dead connections. A program that
    // ends itself on those signals (rolling its transaction back first) calls this before any
    // connection opens; the library's own shutdown is then refused.
    static void leaveSignalsToTheProgram();

    const ClientApi& api() const { return m_api; }
    // True once the library was shut down: none of its handles may be touched any more.
    bool isShutDown() const { return m_shutDown; }

    // The failure in a status vector as the program's error: the client's text, the SQLSTATE
    // (where the client gives it) and every gds code.
    Error errorFrom(const ISC_STATUS* status) const;

    ClientLibrary(const ClientLibrary&) = delete;
    ClientLibrary& operator=(const ClientLibrary&) = delete;

private:
    ClientLibrary() = default;
    void shutdown();

    ClientApi m_api;
    bool m_shutDown = false;
};

// The status vector of the client's calls. Every call made through call() that fails throws
// uc::Error from that very call (the client's text, SQLSTATE and gds codes), so that no failure
// can go unnoticed or be overwritten by the next call.
class Status {
public:
    explicit Status(const ClientLibrary& lib) : m_lib(&lib) {}
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;

    // Runs an entry of the client with this status vector first; returns what the entry returned
    // (isc_dsql_fetch's 100 at the end of the rows).
    template <class Entry, class... Args> ISC_STATUS call(Entry entry, Args&&... args) {
        const ISC_STATUS result = entry(m_vector, std::forward<Args>(args)...);
        if (failed())
            throw m_lib->errorFrom(m_vector);
        return result;
    }

    // For the calls whose answer in the vector is not always a failure (a blob's segments).
    ISC_STATUS* vector() { return m_vector; }
    bool failed() const { return m_vector[0] == 1 && m_vector[1] != 0; }
    Error error() const { return m_lib->errorFrom(m_vector); }

private:
    const ClientLibrary* m_lib;
    ISC_STATUS_ARRAY m_vector = {};
};

} // namespace uc::db
