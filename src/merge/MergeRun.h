#pragma once

#include "connection/LostConnection.h"
#include "merge/Timestamp.h"

#include <QString>

namespace uc {

class DuplicateBrowser;

namespace db {
class Connection;
class Query;
} // namespace db

// What the merge run needs of the main window: the log panel and its text, the gauge, the
// "Processar" button, what the window shows while the run waits, the question asked before a group
// that cannot be one person is merged, and the two closing boxes. A box returns when the operator
// closes it.
class MergeView {
public:
    virtual ~MergeView() = default;

    virtual void showLog() = 0;
    virtual void clearLog() = 0;
    virtual void appendLog(const QString& line) = 0;
    virtual void setGaugeVisible(bool visible) = 0;
    virtual void setGaugeMaximum(int maximum) = 0;
    // Drawn at once: the run holds the event loop until it ends.
    virtual void setGaugePosition(int position) = 0;
    virtual void setButtonEnabled(bool enabled) = 0;
    // Drawn at once, before a wait that may last more than a moment; an empty text once it is over.
    virtual void showWait(const QString& text) = 0;
    // True when the operator answers "Sim"; "Não" is the box's default.
    virtual bool question(const QString& text) = 0;
    virtual void information(const QString& text) = 0;
    virtual void error(const QString& text) = 0;
};

// "Processar": merges the taxpayers of the member list into the principal (the current row of
// the principal list) in one transaction on the main connection. The principal's code and CPF/CNPJ
// and the members' codes are read once, at the click; the checks and the run work from them. When
// the CPF/CNPJ is no valid document (a placeholder typed for an unknown one, a mistyped one) and
// somebody would be merged, the operator is asked first, before anything of the window changes or
// anything is written, and "Não" ends the click there. The run first locks company 1's taxpayers
// of the group, waiting at most kLockWaitSeconds for any other connection that holds them, and is
// refused, with nothing sent, when they are held longer or are no longer what the lists showed. A
// member holding the principal's code is the principal itself, and a member that is no taxpayer of
// company 1 of the group belongs to another company: both are skipped. Every other member has every
// known reference re-pointed to the principal and its own row deleted; then the taxpayer code
// generator is set to the highest code left and the transaction committed. Every statement is
// written to the log before it runs; the first error is shown and rolls everything back. A commit
// whose answer was lost is checked against the database, and the operator told what is true. The
// three lists are reloaded at the end either way.
class MergeRun {
public:
    // How long the run waits for a lock that another connection holds, at its first read and at
    // every statement: another workstation's run of a group of three holds its group for under a
    // second on a local network and about seven seconds across a link of 15 ms each way, so such a
    // run is waited for; a connection that holds its group longer (a run stopped at a box, a lost
    // connection the server has not yet let go) refuses this one instead of freezing the window.
    static constexpr int kLockWaitSeconds = 15;

    MergeRun(db::Connection& conexao, db::Query& qrx, DuplicateBrowser& browser, MergeView& view,
             MergeClock clock = MergeClock::system());

    // The whole run, from the click to the reloaded lists. Only an error of the reload after a
    // committed run leaves it (for the default error box); every other error is handled here.
    void run();

    // What the run reads from the lists at the click, and what it decides once the group is locked.
    struct Inputs;
    struct Decision;

private:
    // The log panel shown and the button disabled until the run ends.
    void showRunning();
    // Shows a wait of the run on the window.
    WaitNotice waitNotice();
    // The run's transaction and its first read, which locks the group and decides what is merged;
    // false when the run ended there (refused, or failed).
    bool start(const Inputs& inputs, Decision& decision);
    // The log, the statements of every merged member and the generator; false when the run failed.
    bool send(const Inputs& inputs, const Decision& decision);
    // The commit and, when its answer was lost, the check of what became of it: the run ends as
    // what the database shows.
    void commit(const Inputs& inputs, const Decision& decision);
    // The 98 statements that merge one member into the principal.
    void mergeMember(const QString& principal, const QString& duplicate);
    void resyncGenerator();
    // Closes qrx, sets the text, logs it with an empty line after it, executes it.
    void runStatement(const QString& sql);
    // A run that ended well: the box, the end line, the button, the gauge and the lists.
    void succeed(const QString& message);
    // A failed run: the error box while the transaction is still open, then the rollback.
    void fail(const QString& message);
    // A run refused before anything but its reads was sent: the rollback, then the error box.
    void refuse(const QString& message);
    void rollback();
    // The end of a failed or refused run: the button, the gauge and the lists reloaded.
    void finishFailed();
    QString timestamp() const;

    db::Connection& m_conexao;
    db::Query& m_qrx;
    DuplicateBrowser& m_browser;
    MergeView& m_view;
    MergeClock m_clock;
};

} // namespace uc
