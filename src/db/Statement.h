#pragma once

#include "db/ClientLibrary.h"
#include "db/Handles.h"
#include "db/RowSet.h"

#include <QByteArray>

namespace uc::db::statement {

// Runs a SELECT in the given transaction and copies its whole result out as text: every column
// coerced to text by the server, except dates and times (dd/mm/yyyy, hh:mm:ss,
// dd/mm/yyyy hh:mm:ss) and blobs (text blobs whole, binary blobs as hexadecimal digits). CHAR
// values keep their trailing blanks. Column names are the output aliases. A text that is no query
// is refused before it runs.
// The statement is made in the given owner, which must be empty, and left there with all its rows
// read: the caller frees it when it next calls the client, so that the free, which the client
// sends without waiting for its answer, travels with that call's request instead of on its own.
RowSet select(const ClientLibrary& lib, isc_db_handle* attachment, isc_tr_handle* transaction, const QByteArray& sql,
              unsigned dialect, StatementHandle& statement);

// Runs a statement that returns no rows in the given transaction, in one round trip.
void execute(const ClientLibrary& lib, isc_db_handle* attachment, isc_tr_handle* transaction, const QByteArray& sql,
             unsigned dialect);

} // namespace uc::db::statement
