#include "ErrorOf.h"
#include "ScratchDatabase.h"
#include "app/GridBinding.h"
#include "app/GridModel.h"
#include "browser/DocumentForms.h"
#include "browser/DuplicateBrowser.h"

#include <QSet>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

using uc::DuplicateBrowser;
using uc::List;
using uc::test::errorOf;
using uc::test::ScratchDatabase;

namespace {

struct Taxpayer {
    const char* code;
    std::optional<QString> cnpj;
    const char* name;
};

// Groups: 11111111000111 (3), 11122233344, 111.222.333-44, " 12345", "12345 6", 123456, 12'34,
// 1234, abc, ABC, Ç1. Values that form no group: one single value, empty, blanks only, null.
const std::vector<Taxpayer> taxpayers = {
    {"1", "11111111000111", "CARLA"},
    {"2", "11111111000111", "ANA"},
    {"3", "11111111000111", "BRUNO"},
    {"4", "11122233344", "ZECA"},
    {"5", "11122233344", "MARIA"},
    {"6", "111.222.333-44", "JOAO"},
    {"7", "111.222.333-44", "PEDRO"},
    {"8", " 12345", "LUIZ"},
    {"9", " 12345", "RITA"},
    {"10", "12345 6", "SARA"},
    {"11", "12345 6", "TOMAS"},
    {"12", "123456", "URSULA"},
    {"13", "123456", "VERA"},
    {"14", "12'34", "OLGA"},
    {"15", "12'34", "NINA"},
    {"16", "1234", "ALFA"},
    {"17", "1234", "BETA"},
    {"18", "abc", "CLARA"},
    {"19", "abc", "DORA"},
    {"20", "ABC", "EDSON"},
    {"21", "ABC", "FABIO"},
    {"22", "99999999999", "GABI"},
    {"23", "", "HUGO"},
    {"24", "", "IARA"},
    {"25", "   ", "JULIA"},
    {"26", "   ", "KAUA"},
    {"27", std::nullopt, "LARA"},
    {"28", std::nullopt, "MAURO"},
    {"29", "12", "NELSON"},
    {"30", QString::fromUtf8("Ç1"), "OTAVIO"},
    {"31", QString::fromUtf8("Ç1"), "PAULA"},
};

const QStringList allGroups = {"11111111000111",
                               "11122233344",
                               "111.222.333-44",
                               " 12345",
                               "12345 6",
                               "123456",
                               "12'34",
                               "1234",
                               "abc",
                               "ABC",
                               QString::fromUtf8("Ç1")};

QString literal(const std::optional<QString>& text) {
    if (!text)
        return QStringLiteral("NULL");
    QString quoted = *text;
    return u'\'' + quoted.replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString insertScript(const std::vector<Taxpayer>& rows) {
    QString script;
    for (const Taxpayer& t : rows)
        script += QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT, "
                                 "LOGIN_INC_CNT, DTA_INC_CNT) VALUES (1, '%1', %2, '%3', 'ADM', "
                                 "'2024-02-29 09:05:00');\n")
                      .arg(QString::fromLatin1(t.code), literal(t.cnpj), QString::fromLatin1(t.name));
    return script;
}

// Codes of the taxpayers of a CPF/CNPJ value, by name.
QStringList codesOf(const QString& cnpj) {
    std::map<QString, QString> byName;
    for (const Taxpayer& t : taxpayers) {
        if (t.cnpj && *t.cnpj == cnpj)
            byName[QString::fromLatin1(t.name)] = QString::fromLatin1(t.code);
    }
    QStringList codes;
    for (const auto& [name, code] : byName)
        codes << code;
    return codes;
}

QStringList column(const List& list, const QString& name) {
    QStringList values;
    const qsizetype c = list.rows().columnIndex(name);
    for (int i = 0; i < list.recordCount(); ++i)
        values << list.rows().value(list.sourceRow(i), c);
    return values;
}

QSet<QString> asSet(const QStringList& values) {
    return QSet<QString>(values.begin(), values.end());
}

// A browser on its own connection to a database, with every statement it sends recorded, and the
// errors of its queued loads kept as the window would show them.
struct Session {
    explicit Session(const ScratchDatabase& db) : connection(db.connect()) {
        QVERIFY(connection);
        browser = std::make_unique<DuplicateBrowser>(*connection);
        connection->setStatementObserver([this](const QString& sql) { statements << sql; });
        browser->setQueuedRunner([this](const std::function<void()>& load) {
            if (const auto e = errorOf(load))
                loadErrors.push_back(*e);
        });
    }
    // The loads queued so far run, as the event loop runs them.
    void settle() { QCoreApplication::sendPostedEvents(browser.get(), QEvent::MetaCall); }
    // The operator changes the search text, and the window goes on: the first error, of the filter
    // or of the load.
    std::optional<uc::Error> type(const QString& text) {
        const auto filterError = errorOf([&] { browser->Edit1Change(text); });
        loadErrors.clear();
        settle();
        if (filterError)
            return filterError;
        if (!loadErrors.empty())
            return loadErrors.front();
        return std::nullopt;
    }
    std::unique_ptr<uc::db::Connection> connection;
    std::unique_ptr<DuplicateBrowser> browser;
    QStringList statements;
    std::vector<uc::Error> loadErrors;
};

} // namespace

class TestDuplicateBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<ScratchDatabase> m_db;

private slots:
    void initTestCase() {
        m_db = std::make_unique<ScratchDatabase>();
        QVERIFY(m_db->runSql(insertScript(taxpayers)));
    }
    void cleanupTestCase() { m_db.reset(); }

    void queryTexts() {
        QCOMPARE(DuplicateBrowser::groupSql(), QStringLiteral("SELECT CNT.CNPJ_CNT NOME, COUNT(*)\r\n"
                                                              "FROM GR_CONTRIBUINTES CNT\r\n"
                                                              "WHERE TRIM(CNT.CNPJ_CNT) <> ''\r\n"
                                                              "GROUP BY CNT.CNPJ_CNT\r\n"
                                                              "HAVING COUNT(*) >= 2"));
        QCOMPARE(DuplicateBrowser::principalSql("12'34"),
                 QStringLiteral("SELECT CNT.COD_CNT, CNT.CNPJ_CNT, CNT.NOME_CNT, CNT.TIPOLOG_CNT, CNT.NOM_LOG_CNT, "
                                "CNT.NUMERO_CNT, CNT.NOM_BAI_CNT, CNT.CEP_CNT, CNT.NOM_CID_CNT FROM GR_CONTRIBUINTES "
                                "CNT WHERE CNT.CNPJ_CNT = '12''34' ORDER BY CNT.NOME_CNT "));
        QCOMPARE(DuplicateBrowser::memberSql("'x''"),
                 QStringLiteral("SELECT CNT.COD_CNT, CNT.CNPJ_CNT, CNT.NOME_CNT, CNT.TIPOLOG_CNT, CNT.NOM_LOG_CNT, "
                                "CNT.NUMERO_CNT, CNT.NOM_BAI_CNT, CNT.CEP_CNT, CNT.NOM_CID_CNT, CNT.LOGIN_INC_CNT, "
                                "CNT.DTA_INC_CNT, CNT.LOGIN_ALT_CNT, CNT.DTA_ALT_CNT FROM GR_CONTRIBUINTES CNT WHERE "
                                "CNT.CNPJ_CNT = '''x''''' ORDER BY CNT.NOME_CNT "));
    }

    // The texts the two lists start with select the columns of their reload texts and no row, on
    // a database where taxpayers have every kind of CPF/CNPJ, empty and null among them.
    void initialTextsSelectNoTaxpayer() {
        auto c = m_db->connect();
        QVERIFY(c);
        const auto principal = c->select(DuplicateBrowser::initialPrincipalSql());
        const auto member = c->select(DuplicateBrowser::initialMemberSql());
        QCOMPARE(principal.rowCount(), 0);
        QCOMPARE(member.rowCount(), 0);
        QCOMPARE(principal.columns(), c->select(DuplicateBrowser::principalSql("1234")).columns());
        QCOMPARE(member.columns(), c->select(DuplicateBrowser::memberSql("1234")).columns());
        QCOMPARE(principal.columnCount(), 9);
        QCOMPARE(member.columnCount(), 13);
    }

    void groupListHoldsEveryRepeatedValue() {
        Session s(*m_db);
        QSignalSpy scrolls(&s.browser->cds1(), &List::afterScroll);
        QCOMPARE(s.browser->openGroups(), int(allGroups.size()));
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet(allGroups));
        QCOMPARE(scrolls.count(), 1);
        for (int i = 0; i < s.browser->cds1().recordCount(); ++i) {
            s.browser->cds1().moveTo(i);
            const QString cnpj = s.browser->cds1().fieldAsText("NOME");
            QCOMPARE(s.browser->cds1().fieldAsText("COUNT"), QString::number(codesOf(cnpj).size()));
            QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(cnpj));
            QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(cnpj));
        }
    }

    // The show step: group list, then the principal and member lists reopened with the texts the
    // group list's first row gave them. Its reload has just read them with those texts: they are
    // not read again. A second reopening reads them.
    void showStepLoadsTheFirstGroup() {
        Session s(*m_db);
        s.browser->openGroups();
        s.browser->openPrincipals();
        s.browser->openMembers();
        const QString first = s.browser->cds1().fieldAsText("NOME");
        QCOMPARE(s.statements, QStringList({DuplicateBrowser::groupSql(), DuplicateBrowser::principalSql(first),
                                            DuplicateBrowser::memberSql(first)}));
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(first));
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(first));

        s.statements.clear();
        s.browser->openPrincipals();
        s.browser->openMembers();
        QCOMPARE(s.statements,
                 QStringList({DuplicateBrowser::principalSql(first), DuplicateBrowser::memberSql(first)}));
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(first));
    }

    void principalIsTheTaxpayerWhoseNameSortsFirst() {
        Session s(*m_db);
        s.browser->openGroups();
        QVERIFY(!s.type("11111111000111"));
        List& principals = s.browser->cds2();
        QCOMPARE(column(principals, "NOME_CNT"), QStringList({"ANA", "BRUNO", "CARLA"}));
        QCOMPARE(principals.fieldAsText("COD_CNT"), QStringLiteral("2"));
        QVERIFY(!principals.fieldIsNull("COD_CNT"));
        QCOMPARE(principals.rows().columnCount(), 9);

        List& members = s.browser->cds3();
        QCOMPARE(members.rows().columnCount(), 13);
        QCOMPARE(members.recordCount(), 3);
        QStringList walked;
        for (members.first(); !members.eof(); members.next())
            walked << members.fieldAsText("COD_CNT") + u' ' + members.fieldAsText("LOGIN_INC_CNT");
        QCOMPARE(walked, QStringList({"2 ADM", "3 ADM", "1 ADM"}));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<bool>("filtered");

        QTest::newRow("first characters")
            << "111" << QStringList{"11111111000111", "11122233344", "111.222.333-44"} << true;
        QTest::newRow("more characters") << "1112" << QStringList{"11122233344"} << true;
        QTest::newRow("empty") << "" << allGroups << false;
        QTest::newRow("blanks only") << "   " << allGroups << false;
        QTest::newRow("tab and blank") << "\t " << allGroups << false;
        QTest::newRow("control characters") << "\x01\x1f " << allGroups << false;
        QTest::newRow("no-break space is not a blank") << QStringLiteral("\u00a0") << QStringList{} << true;
        QTest::newRow("leading blank") << " 1" << QStringList{" 12345"} << true;
        QTest::newRow("trailing blank") << "12345 " << QStringList{"12345 6"} << true;
        QTest::newRow("without the blank") << "12345" << QStringList{"12345 6", "123456"} << true;
        QTest::newRow("percent first") << "%000" << QStringList{"11111111000111"} << true;
        QTest::newRow("percent first, punctuation") << "%.333" << QStringList{"111.222.333-44"} << true;
        QTest::newRow("underscore") << "111_222" << QStringList{"111.222.333-44"} << true;
        QTest::newRow("underscore on a quote") << "12_3" << QStringList{"12'34"} << true;
        QTest::newRow("no match") << "9" << QStringList{} << true;
        QTest::newRow("lower case") << "a" << QStringList{"abc"} << true;
        QTest::newRow("upper case") << "A" << QStringList{"ABC"} << true;
        QTest::newRow("quote") << "12'" << QStringList{"12'34"} << true;
        QTest::newRow("quote and more") << "12'34" << QStringList{"12'34"} << true;
        QTest::newRow("two quotes are two quotes") << "12''" << QStringList{} << true;
        QTest::newRow("quote that would end a literal") << "' OR ''='" << QStringList{} << true;
        QTest::newRow("accented letter") << QString::fromUtf8("Ç") << QStringList{QString::fromUtf8("Ç1")} << true;
        QTest::newRow("accented letter, other case") << QString::fromUtf8("ç") << QStringList{} << true;
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, groups);
        QFETCH(bool, filtered);
        Session s(*m_db);
        s.browser->openGroups();
        const QString unfilteredFirst = s.browser->cds1().fieldAsText("NOME");
        QSignalSpy scrolls(&s.browser->cds1(), &List::afterScroll);
        s.statements.clear();

        QVERIFY(!s.type(text));

        List& group = s.browser->cds1();
        QCOMPARE(asSet(column(group, "NOME")), asSet(groups));
        QCOMPARE(group.recordCount(), groups.size());
        const bool blank = !filtered;
        QCOMPARE(group.filtered(), filtered);
        // The list moves to the whole list's first group, and to the first passing group when text
        // remains; only the taxpayers of the group it ends on are read.
        QCOMPARE(scrolls.count(), blank ? 1 : 2);
        QCOMPARE(s.statements.size(), 2);
        if (groups.isEmpty()) {
            QCOMPARE(group.currentRow(), -1);
            QCOMPARE(s.statements,
                     QStringList({DuplicateBrowser::initialPrincipalSql(), DuplicateBrowser::initialMemberSql()}));
            QVERIFY(s.browser->cds2().active());
            QCOMPARE(s.browser->cds2().recordCount(), 0);
            QCOMPARE(s.browser->cds2().fieldAsText("COD_CNT"), QString());
            QCOMPARE(s.browser->cds3().recordCount(), 0);
            return;
        }
        QCOMPARE(group.currentRow(), 0);
        const QString current = group.fieldAsText("NOME");
        QCOMPARE(current, column(group, "NOME").first());
        if (blank)
            QCOMPARE(current, unfilteredFirst);
        QCOMPARE(s.statements,
                 QStringList({DuplicateBrowser::principalSql(current), DuplicateBrowser::memberSql(current)}));
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(current));
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(current));
        QCOMPARE(column(s.browser->cds3(), "CNPJ_CNT"), QStringList(codesOf(current).size(), current));
    }

    // Changes of the text that arrive together are filtered one by one in memory and read once:
    // the taxpayers of the group the last one leaves current.
    void changesTakenTogetherLoadTheLastGroupOnce() {
        Session s(*m_db);
        s.browser->openGroups();
        s.statements.clear();
        for (const char* typed : {"1", "11", "111", "1112"})
            s.browser->Edit1Change(typed);
        QVERIFY(s.statements.isEmpty());
        QVERIFY(s.browser->groupPending());
        QCOMPARE(column(s.browser->cds1(), "NOME"), QStringList{"11122233344"});
        s.settle();
        QCOMPARE(s.statements, QStringList({DuplicateBrowser::principalSql("11122233344"),
                                            DuplicateBrowser::memberSql("11122233344")}));
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), QStringList({"5", "4"}));
        QVERIFY(!s.browser->groupPending());
        s.browser->loadPendingGroup();
        QCOMPARE(s.statements.size(), 2);

        // A move of the group list loads its group at once, and nothing is left pending.
        s.browser->Edit1Change("");
        QVERIFY(s.browser->groupPending());
        s.browser->cds1().moveTo(1);
        QVERIFY(!s.browser->groupPending());
        QCOMPARE(s.statements.size(), 4);
    }

    // A filter that fails leaves the group list unfiltered on its first group, and that group's
    // taxpayers are loaded before the error is reported, as when the flag was first set off.
    void failingFilterStillLoadsTheUnfilteredGroup() {
        Session s(*m_db);
        s.browser->openGroups();
        s.browser->cds1().moveTo(2);
        const QString first = column(s.browser->cds1(), "NOME").first();
        s.browser->cds1().setFilterField("NAO_EXISTE");
        s.statements.clear();
        const auto error = s.type("111");
        QVERIFY(error);
        QVERIFY2(error->message().contains("NAO_EXISTE"), qPrintable(error->message()));
        QVERIFY(!s.browser->cds1().filtered());
        QCOMPARE(s.browser->cds1().currentRow(), 0);
        QCOMPARE(s.statements,
                 QStringList({DuplicateBrowser::principalSql(first), DuplicateBrowser::memberSql(first)}));
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(first));
        QVERIFY(!s.browser->groupPending());
    }

    void narrowingAndDeletingRestoresTheWholeList() {
        Session s(*m_db);
        s.browser->openGroups();
        const QString first = s.browser->cds1().fieldAsText("NOME");
        for (const char* typed : {"1", "11", "111", "1112"})
            QVERIFY(!s.type(typed));
        QCOMPARE(column(s.browser->cds1(), "NOME"), QStringList{"11122233344"});
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), QStringList({"5", "4"}));
        for (const char* typed : {"111", "11", "1", ""})
            QVERIFY(!s.type(typed));
        QVERIFY(!s.browser->cds1().filtered());
        QCOMPARE(s.browser->cds1().recordCount(), int(allGroups.size()));
        QCOMPARE(s.browser->cds1().currentRow(), 0);
        QCOMPARE(s.browser->cds1().fieldAsText("NOME"), first);
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(first));
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(first));
    }

    // With no current group the lists hold no taxpayer, also when merely reopened, although
    // taxpayers with an empty CPF/CNPJ exist.
    void noCurrentGroupKeepsTheListsEmpty() {
        Session s(*m_db);
        s.browser->openGroups();
        QVERIFY(!s.type("9"));
        s.browser->openPrincipals();
        s.browser->openMembers();
        QVERIFY(s.browser->cds2().active());
        QCOMPARE(s.browser->cds2().recordCount(), 0);
        QCOMPARE(s.browser->cds3().recordCount(), 0);
    }

    void typingWhileClosedOnlyRecordsTheFilter() {
        Session s(*m_db);
        QSignalSpy scrolls(&s.browser->cds1(), &List::afterScroll);
        QVERIFY(!s.type("111"));
        QVERIFY(s.statements.isEmpty());
        QCOMPARE(scrolls.count(), 0);
        QVERIFY(!s.browser->cds1().active());
        QVERIFY(s.browser->cds1().filtered());
        QCOMPARE(s.browser->cds2().recordCount(), 0);

        QCOMPARE(s.browser->openGroups(), 3);
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet({"11111111000111", "11122233344", "111.222.333-44"}));
        const QString first = s.browser->cds1().fieldAsText("NOME");
        QCOMPARE(s.statements, QStringList({DuplicateBrowser::groupSql(), DuplicateBrowser::principalSql(first),
                                            DuplicateBrowser::memberSql(first)}));
        QCOMPARE(scrolls.count(), 1);
    }

    void emptyDatabaseShowsNothing() {
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript({{"1", "11111111000111", "ANA"}, {"2", "", "BIA"}, {"3", "", "CAIO"}})));
        Session s(db);
        QSignalSpy scrolls(&s.browser->cds1(), &List::afterScroll);
        QCOMPARE(s.browser->openGroups(), 0);
        s.browser->openPrincipals();
        s.browser->openMembers();
        QCOMPARE(scrolls.count(), 0);
        QCOMPARE(s.statements, QStringList({DuplicateBrowser::groupSql(), DuplicateBrowser::initialPrincipalSql(),
                                            DuplicateBrowser::initialMemberSql()}));
        for (List* list : {&s.browser->cds1(), &s.browser->cds2(), &s.browser->cds3()}) {
            QVERIFY(list->active());
            QCOMPARE(list->recordCount(), 0);
        }
        QVERIFY(!s.type("1"));
        QCOMPARE(s.browser->cds2().recordCount(), 0);
    }

    // After a merge: all three lists read again, the group list keeping its filter.
    void reloadAllReadsTheDatabaseAgain() {
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript(taxpayers)));
        Session s(db);
        s.browser->openGroups();
        QVERIFY(!s.type("111"));
        QVERIFY(db.runSql("DELETE FROM GR_CONTRIBUINTES WHERE COD_CNT IN ('7', '3');"));
        s.statements.clear();
        s.browser->reloadAll();
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet({"11111111000111", "11122233344"}));
        const QString first = s.browser->cds1().fieldAsText("NOME");
        QCOMPARE(s.statements, QStringList({DuplicateBrowser::groupSql(), DuplicateBrowser::principalSql(first),
                                            DuplicateBrowser::memberSql(first)}));
        QStringList remaining = codesOf(first);
        remaining.removeAll("3");
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), remaining);
        QCOMPARE(column(s.browser->cds3(), "COD_CNT"), remaining);
    }

    void clickOnTheCurrentGroupReloadsNothing() {
        Session s(*m_db);
        uc::GridModel model(s.browser->cds1(), DuplicateBrowser::groupGridColumns());
        QTableView view;
        new uc::GridBinding(view, model);
        view.resize(400, 400);
        view.show();
        s.browser->openGroups();
        s.statements.clear();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(0, 1)).center());
        QVERIFY(s.statements.isEmpty());

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(2, 0)).center());
        const QString third = s.browser->cds1().fieldAsText("NOME");
        QCOMPARE(s.browser->cds1().currentRow(), 2);
        QCOMPARE(s.statements,
                 QStringList({DuplicateBrowser::principalSql(third), DuplicateBrowser::memberSql(third)}));
        QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(third));

        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model.index(2, 0)).center());
        QCOMPARE(s.statements.size(), 2);
    }

    // The member query fails while the principal query works: the member list stays closed and
    // the error reaches the caller.
    void failingMemberListStaysClosed() {
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript(taxpayers)));
        Session s(db);
        s.browser->openGroups();
        QVERIFY(db.runSql("ALTER TABLE GR_CONTRIBUINTES DROP LOGIN_ALT_CNT;"));
        const auto error = s.type("1112");
        QVERIFY(error);
        QVERIFY2(error->message().contains("LOGIN_ALT_CNT"), qPrintable(error->message()));
        QVERIFY(s.browser->cds2().active());
        QVERIFY(!s.browser->cds3().active());
        QCOMPARE(s.browser->cds3().recordCount(), 0);
    }

    // The principal list fails: the member list is not read, and holds no taxpayer of the group it
    // showed before.
    void failingPrincipalListEmptiesTheMemberList() {
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript(taxpayers)));
        Session s(db);
        s.browser->openGroups();
        s.browser->cds1().moveTo(1);
        QVERIFY(s.browser->cds3().recordCount() > 0);
        QVERIFY(db.runSql("ALTER TABLE GR_CONTRIBUINTES DROP NOME_CNT;"));
        s.statements.clear();
        const auto error = errorOf([&] { s.browser->cds1().moveTo(2); });
        QVERIFY(error);
        QVERIFY2(error->message().contains("NOME_CNT"), qPrintable(error->message()));
        QCOMPARE(s.statements.size(), 1);
        QVERIFY(!s.browser->cds2().active());
        QVERIFY(!s.browser->cds3().active());
        QCOMPARE(s.browser->cds3().fieldAsText("COD_CNT"), QString());
        QCOMPARE(s.browser->cds1().currentRow(), 2);
    }

    // With punctuation set aside, a group is every taxpayer whose CPF/CNPJ is the same non-empty text
    // once '.', '-', '/' and blanks are left out, whatever forms it is written in; letters are kept as
    // written. The group list shows the document masked as a CPF or a CNPJ (other lengths bare) and
    // its taxpayers across all forms; the lists show each CPF/CNPJ as stored, read by the forms the
    // group list found (or, past two, by their range). Off, the lists are as they always were.
    void groupsIgnoringPunctuation_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("groups"); // "NOME COUNT: codes"
        QTest::newRow("off") << false << QStringList{"529.982.247-25 2: B1 B2", "ABC1 2: E2 E3"};
        QTest::newRow("on") << true
                            << QStringList{"011.757.660-38 2: A1 A2", "111.444.777-35 3: C1 C2 C3",
                                           "12.ABC.345/01DE-35 2: D1 D2", "529.982.247-25 3: B1 B2 B3",
                                           "ABC1 3: E1 E2 E3"};
    }
    void groupsIgnoringPunctuation() {
        QFETCH(bool, on);
        QFETCH(QStringList, groups);
        ScratchDatabase db;
        // Names sort as the codes do, so that the lists' order is the codes'.
        const std::vector<Taxpayer> forms = {
            {"A1", "011.757.660-38", "A1"}, // a CPF masked and bare: a group only when on
            {"A2", "01175766038", "A2"},
            {"B1", "529.982.247-25", "B1"}, // masked twice and bare: a group either way
            {"B2", "529.982.247-25", "B2"},
            {"B3", "52998224725", "B3"},
            {"C1", " 111.444.777-35 ", "C1"}, // blank-padded, bare, masked: three forms
            {"C2", "11144477735", "C2"},
            {"C3", "111.444.777-35", "C3"},
            {"D1", "12.ABC.345/01DE-35", "D1"}, // an alphanumeric CNPJ
            {"D2", "12ABC34501DE35", "D2"},
            {"D3", "12abc34501de35", "D3"}, // letters are kept as written: another document
            {"E1", "ABC-1", "E1"},          // other characters: shown bare
            {"E2", "ABC1", "E2"},
            {"E3", "ABC1", "E3"},
            {"F1", "..-", "F1"}, // punctuation alone: no document
            {"F2", "/ /", "F2"},
            {"G1", std::nullopt, "G1"},
            {"G2", std::nullopt, "G2"},
            {"H1", "", "H1"},
            {"H2", "", "H2"},
            {"I1", "99999999999", "I1"},
        };
        QVERIFY(db.runSql(insertScript(forms)));
        Session s(db);
        // Chosen before the lists are first opened, the choice is only recorded, and the opening
        // uses it; chosen while they are open, they are read again.
        if (on)
            QCOMPARE(s.browser->ignorePunctuation(true), std::nullopt);
        QVERIFY(s.statements.isEmpty());
        QCOMPARE(s.browser->openGroups(), int(groups.size()));
        QCOMPARE(s.statements.first(),
                 on ? DuplicateBrowser::groupSqlIgnoringPunctuation() : DuplicateBrowser::groupSql());
        QCOMPARE(s.browser->ignorePunctuation(on), std::optional<int>(int(groups.size())));
        QStringList shown;
        for (int i = 0; i < s.browser->cds1().recordCount(); ++i) {
            s.browser->cds1().moveTo(i);
            shown << s.browser->cds1().fieldAsText("NOME") + u' ' + s.browser->cds1().fieldAsText("COUNT") +
                         QStringLiteral(": ") + column(s.browser->cds3(), "COD_CNT").join(u' ');
            QCOMPARE(column(s.browser->cds2(), "COD_CNT"), column(s.browser->cds3(), "COD_CNT"));
            // Each CPF/CNPJ as stored.
            for (const QString& code : column(s.browser->cds3(), "COD_CNT")) {
                const auto t =
                    std::find_if(forms.begin(), forms.end(), [&](const Taxpayer& f) { return code == f.code; });
                QVERIFY(t != forms.end());
                const int row = int(column(s.browser->cds3(), "COD_CNT").indexOf(code));
                QCOMPARE(s.browser->cds3().rows().value(s.browser->cds3().sourceRow(row),
                                                        s.browser->cds3().rows().columnIndex("CNPJ_CNT")),
                         *t->cnpj);
            }
        }
        shown.sort();
        QCOMPARE(shown, groups);
        // Read through the index by the forms the group list found, the first and the last: for a
        // group of two forms, that is all; for one of three, fewer than it counts are found, and both
        // lists are read by the stretches of the index where its forms lie: one query more.
        if (on) {
            s.statements.clear();
            const int a = int(column(s.browser->cds1(), "NOME").indexOf("011.757.660-38"));
            const int c = int(column(s.browser->cds1(), "NOME").indexOf("111.444.777-35"));
            s.browser->cds1().moveTo(a);
            const QString twoForms = QStringLiteral("CNT.CNPJ_CNT IN ('011.757.660-38', '01175766038')");
            QCOMPARE(s.statements, QStringList({DuplicateBrowser::principalSqlOfForms(twoForms),
                                                DuplicateBrowser::memberSqlOfForms(twoForms)}));
            s.statements.clear();
            s.browser->cds1().moveTo(c);
            const QString firstAndLast = QStringLiteral("CNT.CNPJ_CNT IN (' 111.444.777-35 ', '11144477735')");
            const QString everyForm = QStringLiteral(
                "(CNT.CNPJ_CNT >= ' 111.444.777-35 ' AND CNT.CNPJ_CNT < '0' OR CNT.CNPJ_CNT BETWEEN '1' AND "
                "'11144477735') AND REPLACE(REPLACE(REPLACE(REPLACE(CNT.CNPJ_CNT, '.', ''), '-', ''), '/', ''), "
                "' ', '') = '11144477735'");
            QCOMPARE(s.statements, QStringList({DuplicateBrowser::principalSqlOfForms(firstAndLast),
                                                DuplicateBrowser::principalSqlOfForms(everyForm),
                                                DuplicateBrowser::memberSqlOfForms(everyForm)}));
            QCOMPARE(column(s.browser->cds3(), "COD_CNT"), (QStringList{"C1", "C2", "C3"}));
        }
    }

    // The search with punctuation set aside finds a group from its beginning whether the operator
    // types the punctuation or not; '%' and '_' stay wildcards; a text of punctuation alone filters
    // nothing. Turning the choice on and off keeps the text and applies it to the groups in force.
    void searchIgnoringPunctuation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("on");  // the groups found with the choice on
        QTest::addColumn<QStringList>("off"); // and off
        const QStringList all = {"11.111.111/0001-11", "111.222.333-44"};
        QTest::newRow("bare beginning") << "1112223" << QStringList{"111.222.333-44"} << QStringList{"11122233344"};
        QTest::newRow("masked beginning")
            << "111.222" << QStringList{"111.222.333-44"} << QStringList{"111.222.333-44"};
        QTest::newRow("punctuation elsewhere") << "11-1" << all << QStringList{};
        QTest::newRow("percent first") << "%333-4" << QStringList{"111.222.333-44"} << QStringList{"111.222.333-44"};
        QTest::newRow("underscore") << "1_1" << all << QStringList{"11122233344", "111.222.333-44"};
        QTest::newRow("punctuation alone") << "./-" << all << QStringList{};
        QTest::newRow("no match") << "9" << QStringList{} << QStringList{};
    }
    void searchIgnoringPunctuation() {
        QFETCH(QString, text);
        QFETCH(QStringList, on);
        QFETCH(QStringList, off);
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript({{"1", "11111111000111", "A"},
                                        {"2", "11.111.111/0001-11", "B"},
                                        {"3", "11122233344", "C"},
                                        {"4", "11122233344", "D"},
                                        {"5", "111.222.333-44", "E"},
                                        {"6", "111.222.333-44", "F"}})));
        Session s(db);
        s.browser->openGroups();
        QVERIFY(!s.type(text));
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet(off));
        s.browser->ignorePunctuation(true);
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet(on));
        QCOMPARE(s.browser->cds1().filtered(), text != QStringLiteral("./-"));
        if (!on.isEmpty()) {
            const QString first = s.browser->cds1().fieldAsText("DOC");
            for (const QString& cnpj : column(s.browser->cds3(), "CNPJ_CNT"))
                QCOMPARE(uc::bareDocument(cnpj), first);
        }
        // Typed again while on, the same.
        QVERIFY(!s.type(QString()));
        QVERIFY(!s.type(text));
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet(on));
        s.browser->ignorePunctuation(false);
        QCOMPARE(asSet(column(s.browser->cds1(), "NOME")), asSet(off));
    }

    void lostConnection_data() {
        QTest::addColumn<bool>("reloadAll"); // the three lists, as after a run, or a move of the group list
        QTest::addColumn<bool>("reachable"); // the database can be reached again
        QTest::newRow("move, reached again") << false << true;
        QTest::newRow("three lists, reached again") << true << true;
        QTest::newRow("move, not reached again") << false << false;
        QTest::newRow("three lists, not reached again") << true << false;
    }
    // The server ended the attachment while the lists were idle (as a restart of the server does):
    // the reload's first read finds the connection lost, the connection attaches again through its
    // hook and the reload is done once more. When that fails too, its error is the reload's.
    void lostConnection() {
        QFETCH(bool, reloadAll);
        QFETCH(bool, reachable);
        ScratchDatabase db;
        QVERIFY(db.runSql(insertScript(taxpayers)));
        Session s(db);
        int attaches = 0;
        s.connection->setBeforeConnect([&] {
            ++attaches;
            if (!reachable)
                s.connection->setParam("Database", db.server().location("/nonexistent-uc-browser/x.fdb"));
        });
        s.browser->openGroups();
        s.browser->cds1().moveTo(1);
        QVERIFY(s.browser->cds3().recordCount() > 0);
        const QString third = s.browser->cds1().rows().value(s.browser->cds1().sourceRow(2), 0);
        QVERIFY(db.runSql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION;"));
        QVERIFY(s.connection->connected());
        s.statements.clear();

        const auto error = errorOf([&] {
            if (reloadAll)
                s.browser->reloadAll();
            else
                s.browser->cds1().moveTo(2);
        });
        const QString firstRead = reloadAll ? DuplicateBrowser::groupSql() : DuplicateBrowser::principalSql(third);
        QCOMPARE(attaches, 1);
        if (reachable) {
            QVERIFY2(!error, error ? qPrintable(error->message()) : "");
            // The first read met the lost connection and was sent again on the new attachment.
            QCOMPARE(s.statements.mid(0, 2), QStringList({firstRead, firstRead}));
            QVERIFY(s.connection->connected());
            QCOMPARE(s.browser->cds1().recordCount(), allGroups.size());
            const QString shown = s.browser->cds1().fieldAsText("NOME");
            if (!reloadAll)
                QCOMPARE(shown, third);
            QCOMPARE(column(s.browser->cds2(), "COD_CNT"), codesOf(shown));
            QCOMPARE(column(s.browser->cds3(), "COD_CNT"), codesOf(shown));
        } else {
            QVERIFY(error);
            QVERIFY2(error->message().contains("/nonexistent-uc-browser/x.fdb"), qPrintable(error->message()));
            // Tried once more, and no more: the second attempt failed at the attach.
            QCOMPARE(s.statements, QStringList{firstRead});
            QVERIFY(!s.connection->connected());
            // The list that failed stays closed: the group list, or the two taxpayer lists.
            if (reloadAll) {
                QVERIFY(!s.browser->cds1().active());
            } else {
                QVERIFY(!s.browser->cds2().active());
                QVERIFY(!s.browser->cds3().active());
            }
        }
    }
};

QTEST_MAIN(TestDuplicateBrowser)
#include "tst_duplicatebrowser.moc"
