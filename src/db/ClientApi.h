#pragma once

// The entries of Firebird's classic C API that the program calls, in one table filled by name from
// the client library that the settings name. Their types are the public header's own, calling
// convention included (__stdcall on 32-bit Windows).
//
// Every client library from Firebird 1.5 to 5 exports the first list; a library that lacks one of
// them is refused. The second list came with later clients and may be missing:
//   fb_interpret          2.0  the error's text line by line (isc_interprete serves without it)
//   fb_sqlstate           2.5  the SQLSTATE of an error (errors carry none without it)
//   fb_cancel_operation   2.5  an ending signal cancels the call in progress (without it the call
//                              runs on until the program's deadline ends the process)
//   fb_shutdown           2.5  the client's orderly end before the program exits
//   fb_shutdown_callback  2.5  refusing the client's own shutdown on SIGINT and SIGTERM (a client
//                              without it has no such shutdown)

#include <ibase.h>

#define UC_FB_REQUIRED_ENTRIES(X)                                                                                      \
    X(isc_attach_database)                                                                                             \
    X(isc_detach_database)                                                                                             \
    X(isc_drop_database)                                                                                               \
    X(isc_start_multiple)                                                                                              \
    X(isc_commit_transaction)                                                                                          \
    X(isc_rollback_transaction)                                                                                        \
    X(isc_dsql_allocate_statement)                                                                                     \
    X(isc_dsql_prepare)                                                                                                \
    X(isc_dsql_describe)                                                                                               \
    X(isc_dsql_sql_info)                                                                                               \
    X(isc_dsql_execute)                                                                                                \
    X(isc_dsql_execute_immediate)                                                                                      \
    X(isc_dsql_fetch)                                                                                                  \
    X(isc_dsql_free_statement)                                                                                         \
    X(isc_open_blob2)                                                                                                  \
    X(isc_get_segment)                                                                                                 \
    X(isc_close_blob)                                                                                                  \
    X(isc_interprete)

#define UC_FB_OPTIONAL_ENTRIES(X)                                                                                      \
    X(fb_interpret)                                                                                                    \
    X(fb_sqlstate)                                                                                                     \
    X(fb_cancel_operation)                                                                                             \
    X(fb_shutdown)                                                                                                     \
    X(fb_shutdown_callback)

namespace uc::db {

// isc_interprete is marked deprecated in the header; it is the only way older clients give text.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
struct ClientApi {
#define UC_FB_ENTRY_POINTER(name) decltype(&::name) name = nullptr;
    UC_FB_REQUIRED_ENTRIES(UC_FB_ENTRY_POINTER)
    UC_FB_OPTIONAL_ENTRIES(UC_FB_ENTRY_POINTER)
#undef UC_FB_ENTRY_POINTER
};
#pragma GCC diagnostic pop

// The transaction parameter of isc_start_multiple (the header leaves it to the caller).
struct TransactionBlock {
    isc_db_handle* database;
    int tpbLength;
    const char* tpb;
};

} // namespace uc::db
