// The program through client libraries that offer only what Firebird 2.1's and Firebird 1.5's
// clients export (tests/db/oldclient: each entry forwards to the real client): the entries that
// only later clients have are missing, and the program does its whole work all the same. An error
// carries the client's text and gds codes, without the SQLSTATE that those clients cannot give.

#include "ErrorOf.h"
#include "ScratchDatabase.h"
#include "TaxpayerScript.h"
#include "WindowFixture.h"
#include "common/Error.h"
#include "db/ClientLibrary.h"
#include "db/Connection.h"
#include "merge/RepointStatements.h"

#include <QApplication>
#include <QTest>

using namespace uc;
using namespace uc::test;

namespace {

const QString group = QStringLiteral("11.111.111/0001-91");
const QString otherGroup = QStringLiteral("44.444.444/0001-91");

// A group of three (100 is the principal, first by name), references to its duplicates, and a
// group of two.
const QString installation = insertTaxpayer("100", group, "ANA") + insertTaxpayer("205", group, "BETO") +
                             insertTaxpayer("907", group, "CARLA") + insertTaxpayer("300", "22", "DORA") +
                             insertTaxpayer("400", otherGroup, "IVO") + insertTaxpayer("401", otherGroup, "JUCA") +
                             "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (1, 1, '205');\n"
                             "INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) "
                             "VALUES (1, 1, '907', '300');\n"
                             "INSERT INTO CM_TERRENOS (ID, COD_EMP_TCM, COD_CNTR_TCM) VALUES (1, 1, '907');\n"
                             "SET GENERATOR GEN_GR_CONTRIBUINTES TO 907;\n";

QString failureText(const QString& message) {
    return QStringLiteral("Erro na Geração.") + QChar(13) + QStringLiteral("Erro: ") + message;
}

// The same failure through the system's own client and through the older one.
Error failureThrough(const QString& clientLibrary, const ScratchDatabase& db, const QString& password,
                     const QString& sql) {
    db::Connection c;
    db.configure(c, QString::fromLatin1(kSysdbaUser), password);
    c.setVendorLib(clientLibrary);
    const auto e = errorOf([&] {
        c.open();
        c.select(sql);
    });
    return e ? *e : Error(QStringLiteral("<nenhum erro>"));
}

} // namespace

class TestOldClient : public QObject {
    Q_OBJECT

    static void clients() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("hasInterpret");
        QTest::newRow("Firebird 2.1's exports") << QStringLiteral(UC_FB21_CLIENT) << true;
        QTest::newRow("Firebird 1.5's exports") << QStringLiteral(UC_FB15_CLIENT) << false;
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    void entriesTaken_data() { clients(); }
    void entriesTaken() {
        QFETCH(QString, client);
        QFETCH(bool, hasInterpret);
        const db::ClientApi& api = db::ClientLibrary::load(client).api();
        QVERIFY(api.isc_attach_database && api.isc_dsql_execute_immediate && api.isc_interprete);
        QCOMPARE(bool(api.fb_interpret), hasInterpret);
        QVERIFY(!api.fb_sqlstate);
        QVERIFY(!api.fb_cancel_operation);
        QVERIFY(!api.fb_shutdown);
        QVERIFY(!api.fb_shutdown_callback);
    }

    void errorsCarryTheClientsText_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlState"); // as the system's client gives it
        struct Failure {
            const char* name;
            const char* password;
            const char* sql;
            const char* sqlState;
        };
        const Failure failures[] = {
            {"unknown table", "plumtrees", "SELECT * FROM NAO_EXISTE", "42S02"},
            {"conversion", "plumtrees", "SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE", "22018"},
            {"password refused", "errada", "SELECT 1 FROM RDB$DATABASE", "28000"},
        };
        for (const Failure& f : failures) {
            QTest::addRow("%s, 2.1", f.name) << QStringLiteral(UC_FB21_CLIENT) << f.password << f.sql << f.sqlState;
            QTest::addRow("%s, 1.5", f.name) << QStringLiteral(UC_FB15_CLIENT) << f.password << f.sql << f.sqlState;
        }
    }
    void errorsCarryTheClientsText() {
        QFETCH(QString, client);
        QFETCH(QString, password);
        QFETCH(QString, sql);
        QFETCH(QString, sqlState);
        ScratchDatabase db;
        const Error expected = failureThrough(QString::fromLatin1(kClientLibrary), db, password, sql);
        QCOMPARE(expected.sqlState(), sqlState);
        const Error e = failureThrough(client, db, password, sql);
        QCOMPARE(e.message(), expected.message());
        QVERIFY(e.gdsCodes() == expected.gdsCodes());
        QVERIFY(e.sqlState().isEmpty());
    }

    // Start-up, the lists, a merge of a group of three, and the server's error in the box of a
    // failed one: the same statements as through any client, and the same outcome.
    void theWindowThroughTheClient_data() { clients(); }
    void theWindowThroughTheClient() {
        QFETCH(QString, client);
        ScratchDatabase db;
        QVERIFY(db.runSql(installation));
        QVERIFY(db.writeSettings(db.folder(), 0, client));
        ShownWindow w(db.folder());
        QVERIFY(w.exposed());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QStringList groups = gridColumn(grid(*w, "DBGrid1"), 0);
        groups.sort();
        QCOMPARE(groups, (QStringList{group, otherGroup}));

        QVERIFY(selectGroup(*w, group));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 0), (QStringList{"100", "205", "907"}));
        w.sent().clear();
        button(*w, "btnProcessa")->click();
        QCOMPARE(w.describeBoxes(), QStringLiteral("[info] Fim do Processo."));
        const QStringList merged = mergeStatements("100", "205") + mergeStatements("100", "907");
        QCOMPARE(w.sent().mid(1, merged.size()), merged);
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES ORDER BY 1")),
                 (QStringList{"100", "300", "400", "401"}));
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNT_APG FROM AG_AGENDAPGTO")), QStringList{"100"});
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNTP_NTS || '/' || COD_CNTT_NTS FROM LI_NOTAS")),
                 QStringList{"100/300"});
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNTR_TCM FROM CM_TERRENOS")), QStringList{"100"});
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT GEN_ID(GEN_GR_CONTRIBUINTES, 0) FROM RDB$DATABASE")),
                 QStringList{"401"});

        // A code that is no number, added at another workstation: the run fails at the highest
        // code, after the members were merged, and the box shows the server's text.
        QVERIFY(db.runSql(insertTaxpayer("A1", "55", "ZECA")));
        const Error expected =
            failureThrough(QString::fromLatin1(kClientLibrary), db, QString::fromLatin1(kSysdbaPassword), maxCodeSql());
        QVERIFY(expected.message().contains(QLatin1String("conversion error")));
        const QStringList before = dumpDatabase(db);
        w.boxes().clear();
        QVERIFY(selectGroup(*w, otherGroup));
        button(*w, "btnProcessa")->click();
        QCOMPARE(w.describeBoxes(), QStringLiteral("[erro] ") + failureText(expected.message()));
        QCOMPARE(dumpDatabase(db), before);
    }
};

QTEST_MAIN(TestOldClient)
#include "tst_oldclient.moc"
