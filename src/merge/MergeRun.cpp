#include "merge/MergeRun.h"

#include "browser/DocumentForms.h"
#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "common/Error.h"
#include "connection/ConnectionSetup.h"
#include "connection/FailureText.h"
#include "connection/LostConnection.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RowSet.h"
#include "merge/DocumentCheck.h"
#include "merge/RepointStatements.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace uc {

namespace {

const QString codeColumn = QStringLiteral("COD_CNT");

// Why a run was refused before anything was sent.
const QString missingCodeMessage = QStringLiteral("Contribuinte sem código: nenhuma alteração foi feita.");
const QString otherCompanyMessage = QStringLiteral("Contribuinte de outra empresa: nenhuma alteração foi feita.");
const QString changedElsewhereMessage = QStringLiteral(
    "Contribuintes alterados em outra estação desde que as listas foram carregadas: nenhuma alteração foi feita.");

// The text of the failure box: a lone carriage return between its two lines.
QString errorText(const QString& message) {
    return QStringLiteral("Erro na Geração.") + QChar(13) + QStringLiteral("Erro: ") + message;
}

QString startLine(const QString& timestamp) {
    return QStringLiteral("--- INICIO --- ") + timestamp;
}

QString endLine(const QString& timestamp) {
    return QStringLiteral("--- FIM --- ") + timestamp;
}

// A taxpayer code as a list holds it; a null code is not an empty one.
struct Code {
    QString text;
    bool isNull = true;
};

} // namespace

struct MergeRun::Inputs {
    bool hasPrincipal = false; // the principal list has a current row
    Code principal;
    QString cnpj;              // the principal's CPF/CNPJ
    std::vector<Code> members; // in the member list's order
    // With punctuation set aside, the group is every taxpayer of the principal's document, whatever
    // its form: the document bare, and the forms the member list shows.
    bool bare = false;
    QString document;
    QStringList forms;
    // The group's value as the operator sees it in the group list.
    QString shown;
};

// What the run does with the members, by position, or why it does nothing at all.
struct MergeRun::Decision {
    std::vector<bool> merged;
    QString refusal; // empty when the run goes on
};

namespace {

using Inputs = MergeRun::Inputs;
using Decision = MergeRun::Decision;

Inputs readInputs(DuplicateBrowser& browser) {
    const List& principals = browser.cds2();
    const List& members = browser.cds3();
    Inputs inputs;
    inputs.hasPrincipal = principals.currentRow() >= 0;
    inputs.principal = {principals.fieldAsText(codeColumn), principals.fieldIsNull(codeColumn)};
    inputs.cnpj = principals.fieldAsText(QStringLiteral("CNPJ_CNT"));
    inputs.bare = browser.ignoresPunctuation();
    inputs.document = bareDocument(inputs.cnpj);
    inputs.shown = inputs.bare ? maskedDocument(inputs.document) : inputs.cnpj;
    // Read from the snapshot: the member list's current row moves only with the run itself.
    if (members.recordCount() == 0)
        return inputs;
    const db::RowSet& rows = members.rows();
    const qsizetype column = rows.existingColumn(codeColumn);
    const qsizetype cnpjColumn = rows.existingColumn(QStringLiteral("CNPJ_CNT"));
    for (int position = 0; position < members.recordCount(); ++position) {
        const qsizetype row = members.sourceRow(position);
        const bool isNull = rows.isNull(row, column);
        inputs.members.push_back({isNull ? QString() : rows.value(row, column), isNull});
        if (inputs.bare && !rows.isNull(row, cnpjColumn) && !inputs.forms.contains(rows.value(row, cnpjColumn)))
            inputs.forms << rows.value(row, cnpjColumn);
    }
    return inputs;
}

// The server compares texts without their trailing blanks: "100 " is "100" to every statement.
QStringView withoutTrailingBlanks(QStringView code) {
    while (code.endsWith(u' '))
        code.chop(1);
    return code;
}

// Codes are compared as text, case and inner blanks counting; two null codes count as the same
// taxpayer. Trailing blanks do not count: a member whose code differs from the principal's only by
// them would have the principal's own row deleted by its statements.
bool sameCode(const Code& a, const Code& b) {
    if (a.isNull || b.isNull)
        return a.isNull && b.isNull;
    return withoutTrailingBlanks(a.text) == withoutTrailingBlanks(b.text);
}

bool mergesSomebody(const std::vector<bool>& merged) {
    return std::find(merged.begin(), merged.end(), true) != merged.end();
}

// Which members a run merges, by position, as far as the lists tell: those whose code is not the
// principal's.
std::vector<bool> membersToMerge(const Inputs& inputs) {
    std::vector<bool> merged;
    for (const Code& member : inputs.members)
        merged.push_back(!sameCode(inputs.principal, member));
    return merged;
}

// The server compares texts without their trailing blanks, and so does the run.
bool sameText(const QString& a, const QString& b) {
    return withoutTrailingBlanks(a) == withoutTrailingBlanks(b);
}

bool containsCode(const std::vector<QString>& codes, const QString& code) {
    return std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return sameText(c, code); });
}

// Whether a CPF/CNPJ read back is the group's: the value as stored, or, with punctuation set aside,
// any form of the document.
bool inGroup(const Inputs& inputs, const QString& cnpj) {
    return inputs.bare ? bareDocument(cnpj) == inputs.document : sameText(cnpj, inputs.cnpj);
}

// Appends to codes those of company 1's taxpayers in rows that belong to the group.
void addGroupCodes(const Inputs& inputs, const db::RowSet& rows, std::vector<QString>& codes) {
    const qsizetype companyAt = rows.existingColumn(QStringLiteral("COD_EMP_CNT"));
    const qsizetype codeAt = rows.existingColumn(codeColumn);
    const qsizetype cnpjAt = rows.existingColumn(QStringLiteral("CNPJ_CNT"));
    for (qsizetype row = 0; row < rows.rowCount(); ++row) {
        if (rows.value(row, companyAt) == QLatin1String("1") && !rows.isNull(row, cnpjAt) &&
            inGroup(inputs, rows.value(row, cnpjAt)) && !containsCode(codes, rows.value(row, codeAt)))
            codes.push_back(rows.value(row, codeAt));
    }
}

// Company 1's taxpayers of the group: their codes. With lock, in the connection's transaction:
// Firebird waits here for a transaction that holds one of these rows (at most as long as the
// transaction's lock timeout); once that transaction has committed, it locks and returns each row
// as it was left (a deleted row not at all), without testing the conditions again: the company and
// the CPF/CNPJ are tested here.
//
// With punctuation set aside, the group is read by the forms the lists showed. A taxpayer the run
// needs (the principal, a member to merge) that is not among them may since have been given
// another form of the same document: those codes are read, and locked, by themselves, and count
// when their CPF/CNPJ is still the document.
std::vector<QString> companyGroup(db::Connection& connection, const Inputs& inputs, bool lock,
                                  const std::vector<QString>& needed = {}) {
    const QString withLock = lock ? QStringLiteral(" WITH LOCK") : QString();
    std::vector<QString> codes;
    if (!inputs.bare) {
        addGroupCodes(inputs, connection.select(lock ? lockGroupSql(inputs.cnpj) : ownGroupSql(inputs.cnpj)), codes);
        return codes;
    }
    addGroupCodes(inputs, connection.select(ownTaxpayersSql(formsCondition(inputs.forms, inputs.document)) + withLock),
                  codes);
    QStringList missing;
    for (const QString& code : needed) {
        if (!containsCode(codes, code) && !missing.contains(code))
            missing << code;
    }
    // An IN list takes at most 1,500 values up to Firebird 4.
    constexpr qsizetype most = 1000;
    for (qsizetype first = 0; first < missing.size(); first += most)
        addGroupCodes(inputs, connection.select(ownTaxpayersSql(codesCondition(missing.mid(first, most))) + withLock),
                      codes);
    return codes;
}

// The codes the run needs to find in the group: the principal's, and those of the members it would
// merge.
std::vector<QString> neededCodes(const Inputs& inputs, const std::vector<bool>& merged) {
    std::vector<QString> codes{inputs.principal.text};
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (merged[i])
            codes.push_back(inputs.members[i].text);
    }
    return codes;
}

// A CPF/CNPJ that is no document (a placeholder such as "000.000.000-00" typed for every unknown
// one, or a mistyped one) may be carried by taxpayers who are different people, and a merge cannot
// be undone once committed: the operator is asked first. Empty when there is nothing to ask: the
// value is a document, or nobody would be merged (the run then goes on as ever).
//
// The count is of the taxpayers the run would make one: the principal and the members that are
// taxpayers of company 1 of the group (a member of another company is left as it is). The member
// list does not say which company a taxpayer belongs to: the group's company-1 codes are read,
// without a lock, only for a value that is asked about. When the principal is not among them the
// run refuses anyway, and nothing is asked.
QString questionBeforeMerging(db::Connection& connection, const Inputs& inputs, const WaitNotice& notice) {
    if (!inputs.hasPrincipal)
        return {};
    const std::vector<bool> byCode = membersToMerge(inputs);
    if (!mergesSomebody(byCode))
        return {};
    const DocumentCheck document = checkDocument(inputs.cnpj);
    if (document.valid)
        return {};
    std::vector<QString> ownCodes;
    againIfConnectionLost(
        connection, [&] { ownCodes = companyGroup(connection, inputs, false, neededCodes(inputs, byCode)); }, notice);
    if (!containsCode(ownCodes, inputs.principal.text))
        return {};
    qsizetype merged = 0;
    for (std::size_t i = 0; i < byCode.size(); ++i) {
        if (byCode[i] && containsCode(ownCodes, inputs.members[i].text))
            ++merged;
    }
    if (merged == 0)
        return {};
    return QStringLiteral("\"%1\" não é um CPF nem um CNPJ válido: %2.\n"
                          "Um valor assim não identifica uma só pessoa: os contribuintes que o têm podem ser pessoas "
                          "diferentes.\n\n"
                          "Unificar mesmo assim %3 contribuintes em um só? A unificação não pode ser desfeita.")
        .arg(inputs.shown, document.reason, QString::number(1 + merged));
}

// The text of an error for the operator.
QString textOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return failureText::of(*error);
    return QString::fromLocal8Bit(e.what());
}

// A merge with an empty code on either side would re-point references to nobody, or delete the
// wrong row: the whole run is refused before anything is sent.
void checkCodes(const Inputs& inputs) {
    if (inputs.members.empty())
        return;
    if (!inputs.hasPrincipal)
        throw Error(missingCodeMessage);
    for (const Code& member : inputs.members) {
        if (!sameCode(inputs.principal, member) && (inputs.principal.text.isEmpty() || member.text.isEmpty()))
            throw Error(missingCodeMessage);
    }
}

// Which members are merged. Not those holding the principal's code, nor those that are no taxpayer
// of company 1 of the group: every statement names company 1, so merging another company's
// taxpayer would re-point and delete the company-1 taxpayer that merely holds the same code.
//
// Before that, company 1's taxpayers of the group are locked, inside the run's transaction: from
// here to the end of the run no other workstation can merge, change or delete them, and a run of
// another workstation that locked them first is waited for. Then what the lists showed must still
// hold: the principal is a taxpayer of company 1 with the CPF/CNPJ shown, and every member to merge
// is one too. A run of another workstation that merged this group the other way round (deleting
// the principal), merged a member elsewhere or gave it another CPF/CNPJ has left them otherwise,
// and the run is refused before anything is sent: carried out, it would delete taxpayers that the
// other run kept, and leave references to codes that no longer exist. A taxpayer that joined the
// group meanwhile was never shown, is not merged and stays.
//
// The member list does not say which company a taxpayer belongs to: only when the principal or a
// member is not among company 1's taxpayers is the server asked which codes the other companies
// give to this CPF/CNPJ. A principal of another company refuses the run; a member of another
// company is skipped.
Decision lockAndDecide(db::Connection& connection, const Inputs& inputs) {
    Decision decision;
    decision.merged = membersToMerge(inputs);
    if (!mergesSomebody(decision.merged))
        return decision;

    const std::vector<QString> ownCodes = companyGroup(connection, inputs, true, neededCodes(inputs, decision.merged));

    std::vector<QString> otherCodes;
    bool othersRead = false;
    auto ofAnotherCompany = [&](const QString& code) {
        if (!othersRead) {
            const db::RowSet rows =
                connection.select(inputs.bare ? otherCompanyTaxpayersSql(formsCondition(inputs.forms, inputs.document))
                                              : otherCompanyCodesSql(inputs.cnpj));
            const qsizetype at = rows.existingColumn(codeColumn);
            for (qsizetype row = 0; row < rows.rowCount(); ++row)
                otherCodes.push_back(rows.value(row, at));
            othersRead = true;
        }
        return containsCode(otherCodes, code);
    };

    if (!containsCode(ownCodes, inputs.principal.text)) {
        decision.refusal = ofAnotherCompany(inputs.principal.text) ? otherCompanyMessage : changedElsewhereMessage;
        return decision;
    }
    for (std::size_t i = 0; i < decision.merged.size(); ++i) {
        if (!decision.merged[i] || containsCode(ownCodes, inputs.members[i].text))
            continue;
        if (!ofAnotherCompany(inputs.members[i].text)) {
            decision.refusal = changedElsewhereMessage;
            return decision;
        }
        decision.merged[i] = false;
    }
    return decision;
}

// What the database holds of a run whose commit lost its connection before the server's answer.
enum class Outcome { Written, NotWritten, Unknown };

// Opens the connection again (once, through the whole set-up) and looks at the group: the principal
// there and every merged member gone is a written run; every merged member still there, one that
// was not. The look locks the group's taxpayers, so it waits for the lost transaction while the
// server still holds it (for at most MergeRun::kLockWaitSeconds), and never sees a commit that is
// still under way as not written. Anything else (the server cannot be reached, the lost transaction
// still holds the group after the wait, the group changed otherwise meanwhile) is an outcome the
// program cannot know. Only for a run that merged somebody: nothing else tells one outcome from the
// other.
Outcome outcomeOfLostCommit(db::Connection& connection, const Inputs& inputs, const Decision& decision) {
    try {
        connection.open();
        connection.startTransaction(MergeRun::kLockWaitSeconds);
        const std::vector<QString> ownCodes =
            companyGroup(connection, inputs, true, neededCodes(inputs, decision.merged));
        connection.rollback();
        std::size_t merged = 0;
        std::size_t stillThere = 0;
        for (std::size_t i = 0; i < inputs.members.size(); ++i) {
            if (!decision.merged[i])
                continue;
            ++merged;
            if (containsCode(ownCodes, inputs.members[i].text))
                ++stillThere;
        }
        const bool principalThere = containsCode(ownCodes, inputs.principal.text);
        if (principalThere && stillThere == 0)
            return Outcome::Written;
        if (principalThere && stillThere == merged)
            return Outcome::NotWritten;
        return Outcome::Unknown;
    } catch (const std::exception&) {
        try {
            connection.rollback();
        } catch (const std::exception&) {
        }
        return Outcome::Unknown;
    }
}

} // namespace

MergeRun::MergeRun(db::Connection& conexao, db::Query& qrx, DuplicateBrowser& browser, MergeView& view,
                   MergeClock clock)
    : m_conexao(conexao), m_qrx(qrx), m_browser(browser), m_view(view), m_clock(std::move(clock)) {}

QString MergeRun::timestamp() const {
    return mergeTimestamp(m_clock.now(), m_clock.dateSeparator, m_clock.timeSeparator);
}

WaitNotice MergeRun::waitNotice() {
    return [this](const QString& text) { m_view.showWait(text); };
}

void MergeRun::showRunning() {
    m_view.showLog();
    m_view.setButtonEnabled(false);
}

void MergeRun::run() {
    // From the lists, before anything of the window changes: the question comes first, and "Não"
    // leaves the window as it was, with nothing written.
    const WaitNotice notice = waitNotice();
    Inputs inputs;
    QString question;
    try {
        inputs = readInputs(m_browser);
        question = questionBeforeMerging(m_conexao, inputs, notice);
    } catch (const std::exception& e) {
        showRunning();
        fail(textOf(e));
        return;
    }
    if (!question.isEmpty() && !m_view.question(question))
        return;

    showRunning();
    Decision decision;
    if (!start(inputs, decision) || !send(inputs, decision))
        return;
    commit(inputs, decision);
}

bool MergeRun::start(const Inputs& inputs, Decision& decision) {
    try {
        checkCodes(inputs);
        // A transaction the connection already holds becomes the run's, and ends with it. The run's
        // own starts here, and its first reads lock the group; nothing is logged or changed yet,
        // so when the connection turns out to have been lost since the last action (the server
        // was restarted), the connection is opened again and the start repeated, once.
        const WaitNotice notice = waitNotice();
        auto begin = [&] {
            if (!m_conexao.inTransaction())
                m_conexao.startTransaction(kLockWaitSeconds);
            const ShownWait shown(notice, failureText::waitingForTheGroup(kLockWaitSeconds));
            decision = lockAndDecide(m_conexao, inputs);
        };
        if (m_conexao.inTransaction())
            begin();
        else
            againIfConnectionLost(m_conexao, begin, notice);
    } catch (const Error& e) {
        if (e.kind() == Error::Kind::LockNotGranted)
            refuse(failureText::groupHeld(e));
        else
            fail(failureText::of(e));
        return false;
    } catch (const std::exception& e) {
        fail(textOf(e));
        return false;
    }
    if (!decision.refusal.isEmpty()) {
        refuse(decision.refusal);
        return false;
    }
    return true;
}

bool MergeRun::send(const Inputs& inputs, const Decision& decision) {
    try {
        m_view.setGaugeVisible(true);
        m_view.setGaugePosition(0);
        m_view.setGaugeMaximum(int(inputs.members.size()));
        m_view.clearLog();
        m_view.appendLog(startLine(timestamp()));

        // The member list's current row goes through the members with the run, as the operator
        // watches it; the skipped ones advance the gauge too.
        List& members = m_browser.cds3();
        members.first();
        for (std::size_t i = 0; i < inputs.members.size(); ++i) {
            if (decision.merged[i])
                mergeMember(inputs.principal.text, inputs.members[i].text);
            members.next();
            m_view.setGaugePosition(int(i) + 1);
        }

        resyncGenerator();
    } catch (const Error& e) {
        // The connection lost after the run had started sending: the transaction went with it,
        // and the server undoes it.
        fail(e.kind() == Error::Kind::Lost ? failureText::runLostBeforeCommit(e) : failureText::of(e));
        return false;
    } catch (const std::exception& e) {
        fail(textOf(e));
        return false;
    }
    return true;
}

void MergeRun::commit(const Inputs& inputs, const Decision& decision) {
    QString done = QStringLiteral("Fim do Processo.");
    try {
        m_conexao.commit();
    } catch (const Error& e) {
        if (e.kind() != Error::Kind::LostAtCommit) {
            fail(failureText::of(e));
            return;
        }
        // The commit was sent and its answer never came: the server may have committed or not. The
        // operator is told only what the database shows.
        if (!mergesSomebody(decision.merged)) {
            fail(failureText::runWithoutMembersAfterLostCommit(e));
            return;
        }
        Outcome outcome = Outcome::Unknown;
        {
            const ShownWait shown(
                waitNotice(), failureText::checkingTheCommit(ConnectionSetup::kMostSecondsToOpen + kLockWaitSeconds));
            outcome = outcomeOfLostCommit(m_conexao, inputs, decision);
        }
        if (outcome == Outcome::NotWritten) {
            fail(failureText::runNotWrittenAfterLostCommit(e));
            return;
        }
        if (outcome == Outcome::Unknown) {
            fail(failureText::runUnknownAfterLostCommit(e, inputs.shown));
            return;
        }
        done += QStringLiteral("\n\n") + failureText::runWrittenAfterLostCommit(e);
    } catch (const std::exception& e) {
        fail(textOf(e));
        return;
    }
    // Outside the failure path: once committed, the run is a success whatever follows.
    succeed(done);
}

void MergeRun::succeed(const QString& message) {
    m_view.information(message);
    m_view.appendLog(endLine(timestamp()));
    m_view.setButtonEnabled(true);
    m_view.setGaugeVisible(false);
    // The merge is committed: a failing reload is an ordinary error of the click, not a failed merge.
    m_browser.reloadAll();
}

void MergeRun::mergeMember(const QString& principal, const QString& duplicate) {
    for (int i = 0; i < statementCount(); ++i)
        runStatement(mergeStatement(i, principal, duplicate));
}

void MergeRun::resyncGenerator() {
    // Inside the run's transaction, so the deleted taxpayers no longer count. Not logged.
    m_qrx.close();
    m_qrx.setSql(maxCodeSql());
    m_qrx.open();
    const QString code = m_qrx.fieldAsText(QStringLiteral("COD"));
    m_qrx.close();
    runStatement(generatorStatement(code));
}

void MergeRun::runStatement(const QString& sql) {
    m_qrx.close();
    m_qrx.setSql(sql);
    m_view.appendLog(m_qrx.sql());
    m_view.appendLog(QString());
    m_qrx.execute();
}

void MergeRun::fail(const QString& message) {
    // The box comes first, while the transaction is still open.
    m_view.error(errorText(message));
    rollback();
    finishFailed();
}

void MergeRun::refuse(const QString& message) {
    // Nothing was sent but reads; the locks on the group's taxpayers go before the box, which waits
    // for the operator while other workstations may be waiting for them.
    rollback();
    m_view.error(errorText(message));
    finishFailed();
}

void MergeRun::rollback() {
    if (!m_conexao.inTransaction())
        return;
    try {
        m_conexao.rollback();
    } catch (const std::exception&) {
        // The operator is shown the run's error. A transaction that would not roll back must never
        // be committed by a later run: ending the attachment ends it.
        try {
            m_conexao.close();
        } catch (const std::exception&) {
        }
    }
}

void MergeRun::finishFailed() {
    m_view.setButtonEnabled(true);
    m_view.setGaugeVisible(false);
    // Likewise a reload that fails here (the connection is gone) is not shown a second time; the
    // lists that failed stay closed.
    try {
        m_browser.reloadAll();
    } catch (const std::exception&) {
    }
}

} // namespace uc
