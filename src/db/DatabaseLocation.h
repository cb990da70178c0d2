#pragma once

#include <QString>

namespace uc::db {

// The server a database location names, as far as the location says: its host and, where given,
// its port (or service name). The forms the client takes:
//   host/port:path and host:path           (also [IPv6 address]/port:path)
//   inet://host:port/path, inet://host/path (also inet4://, inet6:// and wnet://)
//   \\host\path                             (Windows named pipes)
//   a local path (D:\..., /opt/..., xnet://...), which names no server: both are empty.
struct ServerAddress {
    QString host;
    QString port;
};

ServerAddress serverOf(const QString& location);

} // namespace uc::db
