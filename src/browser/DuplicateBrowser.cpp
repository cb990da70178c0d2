#include "browser/DuplicateBrowser.h"

#include "browser/DocumentForms.h"
#include "browser/LikePattern.h"
#include "db/Connection.h"
#include "db/TextLiteral.h"

#include <QStringList>
#include <QtGlobal>
#include <exception>

namespace uc {

namespace {

const QString principalColumnsSql =
    QStringLiteral("SELECT CNT.COD_CNT, CNT.CNPJ_CNT, CNT.NOME_CNT, CNT.TIPOLOG_CNT, CNT.NOM_LOG_CNT, CNT.NUMERO_CNT, "
                   "CNT.NOM_BAI_CNT, CNT.CEP_CNT, CNT.NOM_CID_CNT");
const QString auditColumnsSql =
    QStringLiteral(", CNT.LOGIN_INC_CNT, CNT.DTA_INC_CNT, CNT.LOGIN_ALT_CNT, CNT.DTA_ALT_CNT");

QString byCondition(const QString& columns, const QString& condition) {
    return columns + QStringLiteral(" FROM GR_CONTRIBUINTES CNT WHERE ") + condition +
           QStringLiteral(" ORDER BY CNT.NOME_CNT ");
}

QString byCnpj(const QString& columns, const QString& cnpj) {
    return byCondition(columns, QStringLiteral("CNT.CNPJ_CNT = ") + db::textLiteral(cnpj));
}

const QString nomeColumn = QStringLiteral("NOME");
const QString docColumn = QStringLiteral("DOC");

// Compares the name with a null text, which is never true: no taxpayer is selected, while the
// server still checks the table and every column, so a database that lacks one of them says so
// when the lists are first opened rather than at the first group.
QString noTaxpayer(const QString& columns) {
    return columns + QStringLiteral(" FROM GR_CONTRIBUINTES CNT WHERE CNT.NOME_CNT = CAST(NULL AS VARCHAR(100))");
}

} // namespace

DuplicateBrowser::DuplicateBrowser(db::Connection& connection, QObject* parent)
    : QObject(parent), m_connection(connection), m_cds1(connection, this), m_cds2(connection, this),
      m_cds3(connection, this) {
    m_cds1.setObjectName(QStringLiteral("cds1"));
    m_cds2.setObjectName(QStringLiteral("cds2"));
    m_cds3.setObjectName(QStringLiteral("cds3"));
    m_cds1.setSql(groupSql());
    m_cds1.setFilterField(nomeColumn);
    m_cds1.setAfterScrollHandler([this] { cds1AfterScroll(); });
    m_cds2.setSql(initialPrincipalSql());
    m_cds3.setSql(initialMemberSql());
}

QString DuplicateBrowser::groupSql() {
    return QStringList{QStringLiteral("SELECT CNT.CNPJ_CNT NOME, COUNT(*)"),
                       QStringLiteral("FROM GR_CONTRIBUINTES CNT"), QStringLiteral("WHERE TRIM(CNT.CNPJ_CNT) <> ''"),
                       QStringLiteral("GROUP BY CNT.CNPJ_CNT"), QStringLiteral("HAVING COUNT(*) >= 2")}
        .join(QStringLiteral("\r\n"));
}

QString DuplicateBrowser::groupSqlIgnoringPunctuation() {
    auto part = [](int from, int length) {
        return QStringLiteral("SUBSTRING(G.DOC FROM %1 FOR %2)").arg(from).arg(length);
    };
    const QString cpf = QStringList{part(1, 3), QStringLiteral("'.'"), part(4, 3), QStringLiteral("'.'"),
                                    part(7, 3), QStringLiteral("'-'"), part(10, 2)}
                            .join(QStringLiteral(" || "));
    const QString cnpj = QStringList{part(1, 2), QStringLiteral("'.'"), part(3, 3), QStringLiteral("'.'"),
                                     part(6, 3), QStringLiteral("'/'"), part(9, 4), QStringLiteral("'-'"),
                                     part(13, 2)}
                             .join(QStringLiteral(" || "));
    // The bare document is computed once per taxpayer in the UNION ALL's derived table, whose second
    // part selects nothing: written straight into the grouping, the four REPLACEs are evaluated more
    // than once per row, and the query takes half as long again (BENCHMARKS.md). The masks are made
    // for the groups alone, and empty documents (punctuation, blanks) are left out per group.
    return QStringList{
        QStringLiteral("SELECT CASE CHAR_LENGTH(G.DOC) WHEN 11 THEN %1 WHEN 14 THEN %2 ELSE G.DOC END NOME,")
            .arg(cpf, cnpj),
        QStringLiteral("G.QTD \"COUNT\", G.DOC, G.F1, G.F2"),
        QStringLiteral("FROM (SELECT D.DOC, COUNT(*) QTD, MIN(D.FORMA) F1, MAX(D.FORMA) F2"),
        QStringLiteral("FROM (SELECT %1 DOC, CNT.CNPJ_CNT FORMA FROM GR_CONTRIBUINTES CNT")
            .arg(bareDocumentSql(QStringLiteral("CNT.CNPJ_CNT"))),
        QStringLiteral("UNION ALL SELECT CAST(NULL AS VARCHAR(20)), CAST(NULL AS VARCHAR(20)) FROM RDB$DATABASE "
                       "WHERE 1 = 0) D"),
        QStringLiteral("GROUP BY D.DOC"),
        QStringLiteral("HAVING COUNT(*) >= 2 AND D.DOC <> '') G")}
        .join(QStringLiteral("\r\n"));
}

QString DuplicateBrowser::principalSqlOfForms(const QString& condition) {
    return byCondition(principalColumnsSql, condition);
}

QString DuplicateBrowser::memberSqlOfForms(const QString& condition) {
    return byCondition(principalColumnsSql + auditColumnsSql, condition);
}

QString DuplicateBrowser::principalSql(const QString& cnpj) {
    return byCnpj(principalColumnsSql, cnpj);
}

QString DuplicateBrowser::memberSql(const QString& cnpj) {
    return byCnpj(principalColumnsSql + auditColumnsSql, cnpj);
}

QString DuplicateBrowser::initialPrincipalSql() {
    return noTaxpayer(principalColumnsSql);
}

QString DuplicateBrowser::initialMemberSql() {
    return noTaxpayer(principalColumnsSql + auditColumnsSql);
}

QString DuplicateBrowser::searchPattern(const QString& text) {
    return text + u'%';
}

std::vector<GridColumn> DuplicateBrowser::groupGridColumns() {
    return {{QStringLiteral("NOME"), QStringLiteral("CPF / CNPJ"), 244},
            {QStringLiteral("COUNT"), QStringLiteral("Nro Vezes"), 53}};
}

std::vector<GridColumn> DuplicateBrowser::principalGridColumns() {
    return {{QStringLiteral("COD_CNT"), QStringLiteral("Código"), 60},
            {QStringLiteral("CNPJ_CNT"), QStringLiteral("CNPJ"), 0},
            {QStringLiteral("NOME_CNT"), QStringLiteral("Nome"), 238},
            {QStringLiteral("TIPOLOG_CNT"), QStringLiteral("Tipo"), 52},
            {QStringLiteral("NOM_LOG_CNT"), QStringLiteral("Logradouro"), 362},
            {QStringLiteral("NUMERO_CNT"), QStringLiteral("Nro."), 43},
            {QStringLiteral("NOM_BAI_CNT"), QStringLiteral("Bairro"), 344},
            {QStringLiteral("CEP_CNT"), QStringLiteral("CEP"), 80},
            {QStringLiteral("NOM_CID_CNT"), QStringLiteral("Cidade"), 333}};
}

std::vector<GridColumn> DuplicateBrowser::memberGridColumns() {
    return {{QStringLiteral("COD_CNT"), QStringLiteral("Código"), 60},
            {QStringLiteral("CNPJ_CNT"), QStringLiteral("CNPJ"), 128},
            {QStringLiteral("NOME_CNT"), QStringLiteral("Nome"), 299},
            {QStringLiteral("TIPOLOG_CNT"), QStringLiteral("Tipo"), 61},
            {QStringLiteral("NOM_LOG_CNT"), QStringLiteral("Logradouro"), 301},
            {QStringLiteral("NUMERO_CNT"), QStringLiteral("Nro."), 52},
            {QStringLiteral("NOM_BAI_CNT"), QStringLiteral("Bairro"), 201},
            {QStringLiteral("CEP_CNT"), QStringLiteral("CEP"), 77},
            {QStringLiteral("NOM_CID_CNT"), QStringLiteral("Cidade"), 416},
            {QStringLiteral("LOGIN_INC_CNT"), QString(), 0},
            {QStringLiteral("DTA_INC_CNT"), QString(), 0},
            {QStringLiteral("LOGIN_ALT_CNT"), QString(), 0},
            {QStringLiteral("DTA_ALT_CNT"), QString(), 0}};
}

void DuplicateBrowser::Edit1Change(const QString& text) {
    // Queued before filtering, so that a filter that fails still has its first group loaded.
    if (!m_loadQueued) {
        m_loadQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_loadQueued = false;
                const std::function<void()> load = [this] { loadPendingGroup(); };
                if (m_queuedRunner) {
                    m_queuedRunner(load);
                    return;
                }
                try {
                    load();
                } catch (const std::exception& e) {
                    qWarning("%s", e.what());
                }
            },
            Qt::QueuedConnection);
    }
    filterGroups(text);
}

QString DuplicateBrowser::searchPatternInForce(const QString& text) const {
    // With punctuation set aside, the values are bare documents and so is what is typed: "011.757"
    // and "011757" find the same groups; '%' and '_' stay what they are.
    const QString typed = m_ignorePunctuation ? bareDocument(text) : text;
    return isBlankText(typed) ? QString() : searchPattern(typed);
}

void DuplicateBrowser::filterGroups(const QString& text) {
    m_searchText = text;
    m_holdGroupLoads = true;
    try {
        m_cds1.setFiltered(false);
        if (const QString pattern = searchPatternInForce(text); !pattern.isEmpty()) {
            // The typed text is the pattern itself: a quote in it is a quote to match, never a syntax
            // error or a change of what is searched.
            m_cds1.setFilter(pattern);
            m_cds1.setFiltered(true);
        }
    } catch (...) {
        m_holdGroupLoads = false;
        throw;
    }
    m_holdGroupLoads = false;
}

void DuplicateBrowser::loadPendingGroup() {
    if (m_groupPending)
        cds1AfterScroll();
}

void DuplicateBrowser::cds1AfterScroll() {
    if (m_holdGroupLoads) {
        m_groupPending = true;
        return;
    }
    m_groupPending = false;
    m_principalsFresh = false;
    m_membersFresh = false;
    // Without a current group (nothing passes the filter) the two lists hold no taxpayer, and
    // keep holding none when they are merely reopened: an empty value would find every taxpayer
    // whose CPF/CNPJ is empty.
    const bool hasGroup = m_cds1.currentRow() >= 0;
    QString principals = initialPrincipalSql();
    QString members = initialMemberSql();
    // With punctuation set aside: the group's taxpayers by its first and last form in the index's
    // order, and, when they are fewer than the group counts (it has more forms, seldom), by the
    // range of its forms, which costs one more query.
    QString everyForm;
    qsizetype groupCount = 0;
    if (hasGroup && m_ignorePunctuation) {
        const QString first = m_cds1.fieldAsText(QStringLiteral("F1"));
        const QString last = m_cds1.fieldAsText(QStringLiteral("F2"));
        const QString bare = m_cds1.fieldAsText(docColumn);
        const QString condition = formsCondition(first == last ? QStringList{first} : QStringList{first, last}, bare);
        principals = principalSqlOfForms(condition);
        members = memberSqlOfForms(condition);
        everyForm = formRangeCondition(first, last, bare);
        groupCount = m_cds1.fieldAsText(QStringLiteral("COUNT")).toLongLong();
    } else if (hasGroup) {
        const QString cnpj = m_cds1.fieldAsText(nomeColumn);
        principals = principalSql(cnpj);
        members = memberSql(cnpj);
    }
    // The first reload after a server restart finds the connection lost, and works on a new one.
    againIfConnectionLost(
        m_connection,
        [&] {
            // Both lists are closed and given the new group's texts before either is read, so that when
            // the principal list fails the member list does not go on holding the group left behind.
            m_cds2.close();
            m_cds3.close();
            m_cds2.setSql(principals);
            m_cds3.setSql(members);
            m_cds2.open();
            if (!everyForm.isEmpty() && m_cds2.rows().rowCount() < groupCount) {
                m_cds2.close();
                m_cds2.setSql(principalSqlOfForms(everyForm));
                m_cds3.setSql(memberSqlOfForms(everyForm));
                m_cds2.open();
            }
            m_principalsFresh = true;
            m_cds3.open();
            m_membersFresh = true;
        },
        m_waitNotice);
}

int DuplicateBrowser::openGroups() {
    // Whatever the taxpayer lists hold, opening the group list decides it anew.
    m_groupPending = false;
    m_principalsFresh = false;
    m_membersFresh = false;
    m_cds1.close();
    m_cds1.open();
    return m_cds1.recordCount();
}

void DuplicateBrowser::reopen(List& list, bool& fresh) {
    const bool keep = fresh && list.active();
    fresh = false;
    if (keep)
        return;
    list.close();
    list.open();
}

void DuplicateBrowser::openPrincipals() {
    reopen(m_cds2, m_principalsFresh);
}

void DuplicateBrowser::openMembers() {
    reopen(m_cds3, m_membersFresh);
}

std::optional<int> DuplicateBrowser::ignorePunctuation(bool on) {
    // Closed first: the open list's rows lack the other choice's columns.
    const bool wasOpen = m_cds1.active();
    m_cds1.close();
    m_ignorePunctuation = on;
    m_cds1.setSql(on ? groupSqlIgnoringPunctuation() : groupSql());
    m_cds1.setFilterField(on ? docColumn : nomeColumn);
    const QString pattern = searchPatternInForce(m_searchText);
    m_cds1.setFilter(pattern);
    m_cds1.setFiltered(!pattern.isEmpty());
    if (!wasOpen)
        return std::nullopt;
    reloadAll();
    return int(m_cds1.rows().rowCount());
}

void DuplicateBrowser::reloadAll() {
    againIfConnectionLost(
        m_connection,
        [this] {
            openGroups();
            openPrincipals();
            openMembers();
        },
        m_waitNotice);
}

} // namespace uc
