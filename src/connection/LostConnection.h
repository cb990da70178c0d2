#pragma once

#include "common/Error.h"
#include "db/Connection.h"

namespace uc {

// Runs an action of the window that starts with reads (a reload of the lists, the start of a merge
// run) on the main connection. When the connection was open and the action fails because the
// attachment was lost meanwhile (the server was restarted by a backup at night, the network went
// away), the connection has already closed itself: the action runs once more, on a new attachment
// made through the connection's set-up, so that the first action after a restart works. A second
// failure is the action's error. An action that had to open the connection itself is not repeated:
// a server that could not be reached a moment ago is not reached now, and each attempt may wait
// for it up to db::Connection::kConnectTimeoutSeconds.
template <class Action> void againIfConnectionLost(db::Connection& connection, Action&& action) {
    const bool wasOpen = connection.connected();
    try {
        action();
        return;
    } catch (const Error& e) {
        if (!wasOpen || connection.connected() || !db::connectionLost(e))
            throw;
    }
    action();
}

} // namespace uc
