#pragma once

#include "browser/GridColumn.h"
#include "browser/List.h"
#include "connection/LostConnection.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace uc {

namespace db {
class Connection;
}

// The three linked lists of the main window on one connection: the group list cds1 (every
// CPF/CNPJ value that two or more taxpayers carry, with their number), the principal list cds2
// and the member list cds3 (the taxpayers of the current group). Every move of the group list's
// current row reloads the other two for the new group.
//
// Across a network every read costs the link's delay there and back, so no read is sent whose
// rows would be replaced before the operator could see them: a change of the search text loads
// the taxpayers of the group it ends on, not also those of the unfiltered list's first group that
// it passes on the way; and the two lists are not read again right after the group list's reload
// has read them with the same texts.
//
// Errors of the database travel as uc::Error out of every operation here, also out of a move of
// the group list that reloads the other two; the list that failed stays closed. A reload that finds
// the open connection lost (the server was restarted since the last action) is done once more on a
// new attachment before it fails, the wait for it told to the wait notice first.
class DuplicateBrowser : public QObject {
    Q_OBJECT
public:
    explicit DuplicateBrowser(db::Connection& connection, QObject* parent = nullptr);

    List& cds1() { return m_cds1; }
    List& cds2() { return m_cds2; }
    List& cds3() { return m_cds3; }

    static QString groupSql();
    // The texts that load the taxpayers of one CPF/CNPJ value.
    static QString principalSql(const QString& cnpj);
    static QString memberSql(const QString& cnpj);

    // With punctuation set aside (ignorePunctuation), the group list's text: one row per document
    // that two taxpayers or more carry in any of its forms, NOME the document masked as a CPF or a
    // CNPJ (or bare), COUNT its taxpayers, and for reading them: DOC the bare document, F1 and F2 the
    // first and last of its forms in the index's order.
    static QString groupSqlIgnoringPunctuation();
    // The texts that load the taxpayers a condition selects (DocumentForms.h): those of the group's
    // forms F1 and F2, and, when they are fewer than COUNT (the group has more forms), every form.
    static QString principalSqlOfForms(const QString& condition);
    static QString memberSqlOfForms(const QString& condition);

    // The choice "Ignorar pontuação": the group list is given the text of the choice and the search
    // text last typed is applied to it anew; when the group list was open, the three lists are read
    // again as after a merge, and the number of groups, with no filter, returned. While it is closed
    // (the show step has not run, or failed) the choice is only recorded, as a search text is, and
    // takes effect when the list is next opened. Off at start.
    std::optional<int> ignorePunctuation(bool on);
    bool ignoresPunctuation() const { return m_ignorePunctuation; }
    // The texts the two lists hold until the first group is loaded, and again whenever there is
    // no current group: the same columns, and no taxpayer.
    static QString initialPrincipalSql();
    static QString initialMemberSql();
    // The LIKE pattern for a search text: values that begin with it.
    static QString searchPattern(const QString& text);

    // Columns of the grids: DBGrid1 shows cds1, DBGrid3 shows cds2, DBGrid2 shows cds3.
    static std::vector<GridColumn> groupGridColumns();
    static std::vector<GridColumn> principalGridColumns();
    static std::vector<GridColumn> memberGridColumns();

    // The search box's text changed. The group list shows at once, in memory, the values that begin
    // with it (every value when it holds only blanks); the taxpayers of the group it leaves current
    // are read by a load queued behind the events already waiting, through the queued runner: the
    // changes that come before it runs (characters typed while a read crosses a slow link) are
    // loaded once, for the group the last of them leaves. A filter that fails leaves the group list
    // unfiltered on its first row, whose taxpayers are loaded all the same, and throws.
    void Edit1Change(const QString& text);
    // Runs the queued load: the window shows its error in a box of its own. Without one, an error of
    // the queued load is only written to the program's warnings.
    using QueuedRunner = std::function<void(const std::function<void()>&)>;
    void setQueuedRunner(QueuedRunner runner) { m_queuedRunner = std::move(runner); }
    // Whether a change's taxpayers are still to be read, and their reading now (before a merge).
    bool groupPending() const { return m_groupPending; }
    void loadPendingGroup();
    // Told what to show while a reload waits for the connection to be opened again.
    void setWaitNotice(WaitNotice notice) { m_waitNotice = std::move(notice); }
    // The search pattern a text gives with the choice in force (empty: no filter).
    QString searchPatternInForce(const QString& text) const;
    // The group list moved: loads the taxpayers of the current group into cds2 and cds3.
    void cds1AfterScroll();

    // Close and open, as the show step does them. openGroups returns the number of groups. When
    // opening the group list has just loaded its first group's taxpayers, opening the principal or
    // member list again keeps the rows it has: the same text would read the same rows.
    int openGroups();
    void openPrincipals();
    void openMembers();
    // The three lists closed and opened again, in that order (after a merge run).
    void reloadAll();

private:
    // Filters the group list in memory and leaves its new current group pending.
    void filterGroups(const QString& text);
    // Reopens a list unless it holds what the group list's latest reload has just read.
    void reopen(List& list, bool& fresh);

    db::Connection& m_connection;
    // While the search filters the group list, its moves only mark their group pending.
    bool m_holdGroupLoads = false;
    bool m_groupPending = false;
    bool m_loadQueued = false;
    bool m_ignorePunctuation = false;
    QString m_searchText; // as last typed
    QueuedRunner m_queuedRunner;
    WaitNotice m_waitNotice;
    // The taxpayer lists were read by the reload that opening the group list fired, and are not
    // read again by their own reopening right after it.
    bool m_principalsFresh = false;
    bool m_membersFresh = false;
    List m_cds1;
    List m_cds2;
    List m_cds3;
};

} // namespace uc
