#pragma once

#include <QString>

namespace uc {

class Error;

// What the operator reads when the database or the link to it fails, and while the window waits for
// it: the data layer tells what happened (uc::Error::Kind, the database's location, how long it
// waited); every sentence made of that is composed here, once. Each failure's text ends with the
// client's own, on the lines below, for the administrator.
namespace failureText {

// The server a database location names, as the sentences name it: "o servidor srv (porta 3050)",
// "o servidor srv", or "o servidor do banco de dados" when the location names none.
QString server(const QString& location);

// An error as the operator reads it, in a box of its own: for a failure of the link or of a lock,
// what happened and what to do, above the client's text; any other error's text as it is.
QString of(const Error& e);

// A merge run whose connection was lost before its commit was sent.
QString runLostBeforeCommit(const Error& e);
// A merge run whose connection was lost while its commit was under way, and what the program found
// when it connected again and looked at the group.
QString runWrittenAfterLostCommit(const Error& e);
QString runNotWrittenAfterLostCommit(const Error& e);
QString runUnknownAfterLostCommit(const Error& e, const QString& cnpj);
// The same, for a run that had nobody to merge: no taxpayer was changed whatever the server did.
QString runWithoutMembersAfterLostCommit(const Error& e);
// A merge run whose first read could not lock the group: another connection holds it.
QString groupHeld(const Error& e);

// What the window shows while it waits, for at most the time it names.
// The connection was found lost: it is opened again, through the whole set-up.
QString reconnecting(const QString& location);
// The connection is closed (an earlier action could not open it again): it is opened.
QString connecting(const QString& location);
// The run's first read waits for the group's taxpayers while another connection holds them.
QString waitingForTheGroup(int seconds);
// A commit whose answer was lost: the connection is opened again and the group looked at.
QString checkingTheCommit(int seconds);

} // namespace failureText

} // namespace uc
