/*
 * Splits a database location into host and port by trying its forms in order: a named pipe, a URL
 * with a scheme, a local path, then host/port:path. serverOf picks the form, and ofAuthority
 * splits a URL's host:port part.
 */
#include "db/DatabaseLocation.h"

namespace uc::db {

namespace {

// "host:port", "[IPv6]:port" or "host" of a URL's authority.
ServerAddress ofAuthority(const QString& authority) {
    // The host keeps its brackets: "[::1]:3050" gives "[::1]" and "3050". Without a closing
    // bracket, the whole authority is the host.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype bracket = authority.indexOf(QLatin1Char(']'));
        if (bracket < 0)
            return {authority, {}};
        const QString rest = authority.mid(bracket + 1);
        return {authority.left(bracket + 1), rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : QString()};
    }
    // "db:3050" splits at its last colon into "db" and "3050".
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return {authority, {}};
    return {authority.left(colon), authority.mid(colon + 1)};
}

} // namespace

ServerAddress serverOf(const QString& location) {
    // Windows named pipes: \\host\path.
    if (location.startsWith(QLatin1String("\\\\"))) {
        // "\\srv\dbs\a.fdb" gives host "srv" and no port.
        const qsizetype end = location.indexOf(QLatin1Char('\\'), 2);
        return {end < 0 ? location.mid(2) : location.mid(2, end - 2), {}};
    }
    // A URL: inet://, inet4://, inet6://, wnet://; xnet:// is the local transport.
    const qsizetype scheme = location.indexOf(QLatin1String("://"));
    // Text before "://" that holds ':', '/' or '\\' is not a scheme, so a path that merely
    // contains "://" is not read as a URL.
    if (scheme > 0 && !location.left(scheme).contains(QLatin1Char(':')) &&
        !location.left(scheme).contains(QLatin1Char('/')) && !location.left(scheme).contains(QLatin1Char('\\'))) {
        if (location.left(scheme).compare(QLatin1String("xnet"), Qt::CaseInsensitive) == 0)
            return {};
        const qsizetype start = scheme + 3;
        const qsizetype slash = location.indexOf(QLatin1Char('/'), start);
        return ofAuthority(slash < 0 ? location.mid(start) : location.mid(start, slash - start));
    }
    // A local path: from the root of a file system, or after a drive letter.
    if (location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1Char('\\')))
        return {};
    // host/port:path, host:path, [IPv6]/port:path.
    qsizetype end = -1;
    if (location.startsWith(QLatin1Char('['))) {
        const qsizetype bracket = location.indexOf(QLatin1Char(']'));
        // The colon is looked for after the bracket, so the address's own colons are skipped.
        end = bracket < 0 ? -1 : location.indexOf(QLatin1Char(':'), bracket);
    } else {
        end = location.indexOf(QLatin1Char(':'));
    }
    // A colon at index 1 is a drive letter ("D:\db.fdb"), which names no server.
    if (end <= 1)
        return {};
    const QString server = location.left(end);
    const qsizetype slash = server.lastIndexOf(QLatin1Char('/'));
    // "h/3050:db" gives "h" and "3050"; a slash at the start or end leaves the whole text as the
    // host.
    if (slash <= 0 || slash == server.size() - 1)
        return {server, {}};
    return {server.left(slash), server.mid(slash + 1)};
}

} // namespace uc::db
