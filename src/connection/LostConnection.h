#pragma once

#include "common/Error.h"
#include "connection/FailureText.h"
#include "db/Connection.h"

#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace uc {

// Told what the window should show during a wait that may last more than a moment, just before it
// starts, and an empty text once it is over.
using WaitNotice = std::function<void(const QString& text)>;

// Shows a wait for as long as it lives.
class ShownWait {
public:
    ShownWait(WaitNotice notice, const QString& text) : m_notice(std::move(notice)) {
        if (m_notice)
            m_notice(text);
    }
    ~ShownWait() {
        if (m_notice)
            m_notice(QString());
    }
    ShownWait(const ShownWait&) = delete;
    ShownWait& operator=(const ShownWait&) = delete;

private:
    WaitNotice m_notice;
};

// Runs an action of the window that starts with reads (a reload of the lists, the start of a merge
// run) on the main connection. When the connection was open and the action fails because the
// attachment was lost meanwhile (the server was restarted by a backup at night, the network went
// away), the connection has already closed itself: the action runs once more, on a new attachment
// made through the connection's set-up, so that the first action after a restart works; the wait
// for it is shown first. A second failure is the action's error. An action that had to open the
// connection itself (an earlier action found it lost and could not open it again) shows that wait
// too, and is not repeated: a server that could not be reached a moment ago is not reached now, and
// each attempt may wait for it up to ConnectionSetup::kMostSecondsToOpen.
template <class Action>
void againIfConnectionLost(db::Connection& connection, Action&& action, const WaitNotice& notice = {}) {
    const bool wasOpen = connection.connected();
    QString location;
    try {
        std::optional<ShownWait> opening;
        if (!wasOpen)
            opening.emplace(notice, failureText::connecting(connection.param(QStringLiteral("Database"))));
        action();
        return;
    } catch (const Error& e) {
        if (!wasOpen || connection.connected() || !db::connectionLost(e))
            throw;
        location = e.location();
    }
    const ShownWait shown(notice, failureText::reconnecting(location));
    action();
}

} // namespace uc
