#include "merge/MergeRun.h"

#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "common/Error.h"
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

// How long the check of a commit whose answer was lost waits for the server to end the lost
// transaction: a commit that reached the server ends it at once; one that did not is rolled back
// as soon as the server sees the connection gone, which over a network that silently dropped it
// may take far longer.
constexpr int kOutcomeLockWaitSeconds = 10;

QString lostBeforeCommitMessage(const db::Connection& connection, const Error& e) {
    return connection.lostText() +
           QStringLiteral(" durante a unificação, antes de ela ser confirmada: nada foi gravado, pois o servidor "
                          "desfaz o trabalho de uma conexão perdida. Verifique se o servidor está ligado e se a rede "
                          "até ele funciona, e processe o grupo de novo.") +
           QLatin1Char('\n') + e.detail();
}

QString lostCommit(const db::Connection& connection) {
    return connection.lostText() + QStringLiteral(" enquanto a unificação era confirmada");
}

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

// What the run takes from the lists, read once at the click.
struct MergeInputs {
    bool hasPrincipal = false; // the principal list has a current row
    Code principal;
    QString cnpj;              // the principal's CPF/CNPJ
    std::vector<Code> members; // in the member list's order
};

MergeInputs readInputs(const List& principals, const List& members) {
    MergeInputs inputs;
    inputs.hasPrincipal = principals.currentRow() >= 0;
    inputs.principal = {principals.fieldAsText(codeColumn), principals.fieldIsNull(codeColumn)};
    inputs.cnpj = principals.fieldAsText(QStringLiteral("CNPJ_CNT"));
    // Read from the snapshot: the member list's current row moves only with the run itself.
    if (members.recordCount() == 0)
        return inputs;
    const db::RowSet& rows = members.rows();
    const qsizetype column = rows.existingColumn(codeColumn);
    for (int position = 0; position < members.recordCount(); ++position) {
        const qsizetype row = members.sourceRow(position);
        const bool isNull = rows.isNull(row, column);
        inputs.members.push_back({isNull ? QString() : rows.value(row, column), isNull});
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

// Which members a run merges, by position, as far as the lists tell: those whose code is not the
// principal's.
std::vector<bool> membersToMerge(const MergeInputs& inputs) {
    std::vector<bool> merged;
    for (const Code& member : inputs.members)
        merged.push_back(!sameCode(inputs.principal, member));
    return merged;
}

// A CPF/CNPJ that is no document (a placeholder such as "000.000.000-00" typed for every unknown
// one, or a mistyped one) may be carried by taxpayers who are different people, and a merge cannot
// be undone once committed: the operator is asked first. Empty when there is nothing to ask: the
// value is a document, or nobody would be merged (the run then goes on as ever).
QString questionBeforeMerging(const MergeInputs& inputs) {
    if (!inputs.hasPrincipal)
        return {};
    const std::vector<bool> merged = membersToMerge(inputs);
    const auto mergedCount = std::count(merged.begin(), merged.end(), true);
    if (mergedCount == 0)
        return {};
    const DocumentCheck document = checkDocument(inputs.cnpj);
    if (document.valid)
        return {};
    return QStringLiteral("\"%1\" não é um CPF nem um CNPJ válido: %2.\n"
                          "Um valor assim não identifica uma só pessoa: os contribuintes que o têm podem ser pessoas "
                          "diferentes.\n\n"
                          "Unificar mesmo assim %3 contribuintes em um só? A unificação não pode ser desfeita.")
        .arg(inputs.cnpj, document.reason, QString::number(1 + mergedCount));
}

// The text of an error for the operator.
QString messageOf(const std::exception& e) {
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromLocal8Bit(e.what());
}

// A merge with an empty code on either side would re-point references to nobody, or delete the
// wrong row: the whole run is refused before anything is sent.
void checkCodes(const MergeInputs& inputs) {
    if (inputs.members.empty())
        return;
    if (!inputs.hasPrincipal)
        throw Error(missingCodeMessage);
    for (const Code& member : inputs.members) {
        if (!sameCode(inputs.principal, member) && (inputs.principal.text.isEmpty() || member.text.isEmpty()))
            throw Error(missingCodeMessage);
    }
}

// The server compares texts without their trailing blanks, and so does the run.
bool sameText(const QString& a, const QString& b) {
    return withoutTrailingBlanks(a) == withoutTrailingBlanks(b);
}

bool containsCode(const std::vector<QString>& codes, const QString& code) {
    return std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return sameText(c, code); });
}

// What the run does with the members, by position, or why it does nothing at all.
struct Decision {
    std::vector<bool> merged;
    QString refusal; // empty when the run goes on
};

// Locks company 1's taxpayers of a CPF/CNPJ value in the connection's transaction and gives their
// codes. Firebird waits here for the transaction that holds one of these rows; once that
// transaction has committed, it locks and returns each row as it was left (a deleted row not at
// all), without testing the conditions again: the company and the CPF/CNPJ are tested here.
std::vector<QString> lockGroup(db::Connection& connection, const QString& cnpj) {
    const db::RowSet locked = connection.select(lockGroupSql(cnpj));
    const qsizetype companyAt = locked.existingColumn(QStringLiteral("COD_EMP_CNT"));
    const qsizetype codeAt = locked.existingColumn(codeColumn);
    const qsizetype cnpjAt = locked.existingColumn(QStringLiteral("CNPJ_CNT"));
    std::vector<QString> codes;
    for (qsizetype row = 0; row < locked.rowCount(); ++row) {
        if (locked.value(row, companyAt) == QLatin1String("1") && !locked.isNull(row, cnpjAt) &&
            sameText(locked.value(row, cnpjAt), cnpj))
            codes.push_back(locked.value(row, codeAt));
    }
    return codes;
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
Decision lockAndDecide(db::Connection& connection, const MergeInputs& inputs) {
    Decision decision;
    decision.merged = membersToMerge(inputs);
    if (std::find(decision.merged.begin(), decision.merged.end(), true) == decision.merged.end())
        return decision;

    const std::vector<QString> ownCodes = lockGroup(connection, inputs.cnpj);

    std::vector<QString> otherCodes;
    bool othersRead = false;
    auto ofAnotherCompany = [&](const QString& code) {
        if (!othersRead) {
            const db::RowSet rows = connection.select(otherCompanyCodesSql(inputs.cnpj));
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
// server still holds it, and never sees a commit that is still under way as not written. Anything
// else (the server cannot be reached, the lost transaction still holds the group after the wait,
// the group changed otherwise meanwhile) is an outcome the program cannot know.
Outcome outcomeOfLostCommit(db::Connection& connection, const MergeInputs& inputs, const Decision& decision) {
    try {
        connection.startTransaction(kOutcomeLockWaitSeconds);
        const std::vector<QString> ownCodes = lockGroup(connection, inputs.cnpj);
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

void MergeRun::showRunning() {
    m_view.showLog();
    m_view.setButtonEnabled(false);
}

void MergeRun::run() {
    // From the lists alone, before anything of the window changes: the question comes first, and
    // "Não" leaves the window as it was, with nothing sent.
    MergeInputs inputs;
    try {
        inputs = readInputs(m_browser.cds2(), m_browser.cds3());
    } catch (const std::exception& e) {
        showRunning();
        fail(messageOf(e));
        return;
    }
    if (const QString question = questionBeforeMerging(inputs); !question.isEmpty() && !m_view.question(question))
        return;

    showRunning();
    Decision decision;
    bool logged = false;
    try {
        checkCodes(inputs);

        // A transaction the connection already holds becomes the run's, and ends with it. The run's
        // own starts here, and its first reads lock the group; nothing is logged or changed yet,
        // so when the connection turns out to have been lost since the last action (the server
        // was restarted), the connection is opened again and the start repeated, once.
        auto start = [&] {
            if (!m_conexao.inTransaction())
                m_conexao.startTransaction();
            decision = lockAndDecide(m_conexao, inputs);
        };
        if (m_conexao.inTransaction())
            start();
        else
            againIfConnectionLost(m_conexao, start);
        if (!decision.refusal.isEmpty()) {
            refuse(decision.refusal);
            return;
        }
        const std::vector<bool>& merged = decision.merged;

        m_view.setGaugeVisible(true);
        m_view.setGaugePosition(0);
        m_view.setGaugeMaximum(int(inputs.members.size()));
        m_view.clearLog();
        m_view.appendLog(startLine(timestamp()));
        logged = true;

        // The member list's current row goes through the members with the run, as the operator
        // watches it; the skipped ones advance the gauge too.
        List& members = m_browser.cds3();
        members.first();
        for (std::size_t i = 0; i < inputs.members.size(); ++i) {
            if (merged[i])
                mergeMember(inputs.principal.text, inputs.members[i].text);
            members.next();
            m_view.setGaugePosition(int(i) + 1);
        }

        resyncGenerator();
    } catch (const Error& e) {
        // The connection lost after the run had started sending: the transaction went with it,
        // and the server undoes it. (Before, the connection's own words say what happened.)
        fail(logged && db::connectionLost(e) ? lostBeforeCommitMessage(m_conexao, e) : e.message());
        return;
    } catch (const std::exception& e) {
        fail(messageOf(e));
        return;
    }

    QString done = QStringLiteral("Fim do Processo.");
    try {
        m_conexao.commit();
    } catch (const Error& e) {
        if (!db::connectionLost(e)) {
            fail(e.message());
            return;
        }
        // The commit was sent and its answer never came: the server may have committed or not.
        // The operator is told only what the database shows.
        const bool reconnected = [&] {
            try {
                m_conexao.open();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }();
        const Outcome outcome = reconnected ? outcomeOfLostCommit(m_conexao, inputs, decision) : Outcome::Unknown;
        if (outcome == Outcome::NotWritten) {
            fail(lostCommit(m_conexao) +
                 QStringLiteral(". O programa se conectou de novo e verificou que ela não foi gravada: nada foi "
                                "alterado. Processe o grupo de novo.") +
                 QLatin1Char('\n') + e.detail());
            return;
        }
        if (outcome == Outcome::Unknown) {
            fail(lostCommit(m_conexao) +
                 QStringLiteral(", e o programa não conseguiu verificar se ela foi gravada. Para saber, feche o "
                                "programa e abra-o de novo quando o servidor estiver respondendo: se o CPF/CNPJ %1 não "
                                "estiver mais na lista de repetidos, ou estiver sem os contribuintes que seriam "
                                "unificados, a unificação foi gravada; se estiver com todos eles, nada foi alterado.")
                     .arg(inputs.cnpj) +
                 QLatin1Char('\n') + e.detail());
            return;
        }
        done += QStringLiteral("\n\n") + lostCommit(m_conexao) +
                QStringLiteral(". O programa se conectou de novo e verificou que ela foi gravada.");
    } catch (const std::exception& e) {
        fail(messageOf(e));
        return;
    }

    m_view.information(done);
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
