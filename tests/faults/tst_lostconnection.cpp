// The connection is lost in the middle of a merge, before its commit: the server ends the window's
// attachment, or the server process dies and comes back. The operator sees the run's one error box,
// which says that nothing was written, nothing of the run reaches the database, the connection
// knows it is gone and attaches afresh through the whole set-up at its next use, and the window
// goes on working until "&Sair". (A connection lost at the commit itself: tst_networklink.)

#include "ScratchDatabase.h"
#include "ServerControl.h"
#include "TaxpayerScript.h"
#include "WindowFixture.h"
#include "browser/List.h"
#include "connection/ConnectionSetup.h"
#include "db/Connection.h"
#include "db/TextLiteral.h"
#include "merge/MergeRun.h"
#include "merge/RepointStatements.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace uc;
using namespace uc::test;

namespace {

const QString group = QStringLiteral("11.111.111/0001-91");
const QString otherGroup = QStringLiteral("22.222.222/0001-91");

// The principal 100 and two duplicates, each referred to from a few tables; another group of two;
// the generator at the highest code.
const QString installation =
    insertTaxpayer("100", group, "ANA") + insertTaxpayer("205", group, "BETO") + insertTaxpayer("907", group, "CARLA") +
    insertTaxpayer("300", otherGroup, "DORA") + insertTaxpayer("301", otherGroup, "EDU") +
    QStringLiteral("INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (1, 1, '205');\n"
                   "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (2, 1, '907');\n"
                   "INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) VALUES (1, 1, '907', '205');\n"
                   "INSERT INTO CM_TERRENOS (ID, COD_EMP_TCM, COD_CNT_TCM, COD_CNTR_TCM) VALUES (1, 1, '205', '907');\n"
                   "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP, CODCNTPREF_EMP) VALUES (1, 'PREFEITURA', '907');\n"
                   "SET GENERATOR GEN_GR_CONTRIBUINTES TO 907;\n");

const QString failurePrefix = QStringLiteral("Erro na Geração.\rErro: ");
// The box of a run whose connection was lost before its commit, on the private server of the test.
const QString lostBeforeTheCommit = QStringLiteral("A conexão com o servidor localhost (porta ");
const QString nothingWritten = QStringLiteral(
    ") foi perdida durante a unificação, antes de ela ser confirmada: nada foi gravado, pois o servidor desfaz o "
    "trabalho de uma conexão perdida. Verifique se o servidor está ligado e se a rede até ele funciona, e processe o "
    "grupo de novo.\n");

// The window's state while the run's error box is open.
struct AtTheBox {
    bool seen = false;
    bool connected = true;
    bool inTransaction = true;
    QString lastStatement;
    QStringList sent; // what the window had sent by then: the run's statements, no reload yet
};

AtTheBox atTheBox(ShownWindow& w) {
    const QStringList log = logLines(*w);
    return {true, w->Conexao().connected(), w->Conexao().inTransaction(), log.value(log.size() - 2), w.sent()};
}

} // namespace

class TestLostConnection : public QObject {
    Q_OBJECT

    // The statement line the log ends with when the statement at that index of sent() failed: the
    // query for the highest code is not logged, nor the read that locks the group's taxpayers,
    // which comes before the log is started (this window's log is still empty then).
    static QString lastLogged(const QStringList& sent, qsizetype failed) {
        if (sent.at(failed) == lockGroupSql(group))
            return QString();
        return sent.at(failed) == maxCodeSql() ? sent.at(failed - 1) : sent.at(failed);
    }

    // The operator clicks "Processar" with the kill armed; atBox is filled while the run's box is
    // open. The run ends with that one error box. The statement after its first `after` met the
    // lost connection: it is the last of the log, and the connection already knew it was gone
    // when the box came up.
    static void processarFailsOnTheLostConnection(ShownWindow& w, int after, const bool& killed,
                                                  const AtTheBox& atBox) {
        const qsizetype sentBefore = w.sent().size();
        button(*w, "btnProcessa")->click();

        QVERIFY(killed);
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        QCOMPARE(box.kind, MessageKind::Error);
        QVERIFY2(box.text.startsWith(failurePrefix + lostBeforeTheCommit), qPrintable(box.text));
        QVERIFY2(box.text.contains(nothingWritten), qPrintable(box.text));
        QVERIFY(atBox.seen);
        QCOMPARE(atBox.lastStatement, lastLogged(atBox.sent, sentBefore + after));
        QVERIFY(!atBox.connected);
        QVERIFY(!atBox.inTransaction);
    }

    // The operator merges the group now that the server answers again: it works, in full.
    void mergeWorksAgain(ShownWindow& w, const ScratchDatabase& db) {
        QVERIFY(selectGroup(*w, group));
        w.boxes().clear();
        button(*w, "btnProcessa")->click();
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES ORDER BY 1")),
                 (QStringList{"100", "300", "301"}));
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNT_APG FROM AG_AGENDAPGTO ORDER BY ID")),
                 (QStringList{"100", "100"}));
        QCOMPARE(db.queryColumn(QStringLiteral("SELECT GEN_ID(GEN_GR_CONTRIBUINTES, 0) FROM RDB$DATABASE")),
                 QStringList{"301"});
    }

    // Kills the window's attachment (or the server) just before the statement after the first
    // `after` statements of the run goes out.
    void arm(ShownWindow& w, int after, const std::function<bool()>& kill, bool* killed) {
        const qsizetype start = w.sent().size();
        w.setBeforeStatement([&w, start, after, kill, killed](const QString&) {
            if (!*killed && w.sent().size() - start == after + 1)
                *killed = kill();
        });
    }

    // The run first locks the group's taxpayers; the merge's statements come after. A connection
    // lost before that read is answered (lostBeforeAnAction) is opened again and the run goes on.
    static constexpr int check = 1;

    static void whenToKill() {
        QTest::addColumn<int>("after");
        QTest::newRow("after the first statement") << check + 1;
        QTest::newRow("before the first member's delete") << check + 97;
        QTest::newRow("between the two members") << check + 98;
        QTest::newRow("in the middle of the second member") << check + 150;
        QTest::newRow("before the query for the highest code") << check + 196;
        QTest::newRow("before the generator statement") << check + 197;
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    void attachmentKilled_data() { whenToKill(); }
    void attachmentKilled() {
        QFETCH(int, after);
        ScratchDatabase db;
        QVERIFY(db.install(installation));
        const QStringList before = dumpDatabase(db);

        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QCOMPARE(w.setups(), 1);
        QVERIFY(selectGroup(*w, group));
        const QString id = attachmentId(w->Conexao());
        bool killed = false;
        arm(
            w, after, [&] { return killAttachment(db, id); }, &killed);
        AtTheBox atBox;
        w.boxes().setOnShow([&](const MessageRecord&) { atBox = atTheBox(w); });

        processarFailsOnTheLostConnection(w, after, killed, atBox);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(dumpDatabase(db), before);

        // The reload after the failure attached afresh, through the whole set-up, and shows the
        // group that was not merged.
        QCOMPARE(w.setups(), 2);
        QVERIFY(w->Conexao().connected());
        QVERIFY(attachmentId(w->Conexao()) != id);
        QVERIFY(button(*w, "btnProcessa")->isEnabled());
        QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(group));

        // Typing in the search box works on the new attachment.
        w.setBeforeStatement({});
        search(*w, QStringLiteral("22"));
        QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0), QStringList{otherGroup});
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));
        search(*w, QString());
        QCOMPARE(w.boxes().messages().size(), 1);

        mergeWorksAgain(w, db);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sairEndsTheProgram(*w));
    }

    // The connection is lost after the generator statement, just before the commit goes out: the
    // server ends the window's attachment, or is restarted at that moment. The commit cannot reach
    // the server, and the program cannot tell that from a commit whose answer was lost: it opens
    // the connection again, showing the wait on the window, looks at the group and says what is
    // true, that nothing was written. The group then merges.
    void lostJustBeforeTheCommit_data() {
        QTest::addColumn<bool>("restart"); // the server process was restarted; else the attachment ended
        QTest::newRow("attachment ended") << false;
        QTest::newRow("server restarted") << true;
    }
    void lostJustBeforeTheCommit() {
        QFETCH(bool, restart);
        OwnServer server;
        QVERIFY(server.ok());
        ScratchDatabase db{server.fbServer()};
        QVERIFY(db.install(installation));
        const QStringList before = dumpDatabase(db);

        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, group));
        const QString id = attachmentId(w->Conexao());
        const int setups = w.setups();
        bool lost = false;
        w.setBeforeCommit([&] {
            if (!lost)
                lost = restart ? server.kill() && server.start() : killAttachment(db, id);
        });
        QString shownAtTheCheck;
        w.setAtSetup([&] {
            if (shownAtTheCheck.isEmpty())
                shownAtTheCheck = w.waitShown();
        });
        QStringList logAtTheBox;
        w.boxes().setOnShow([&](const MessageRecord&) { logAtTheBox = logLines(*w); });
        button(*w, "btnProcessa")->click();
        w.setBeforeCommit({});
        w.setAtSetup({});

        QVERIFY(lost);
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        QCOMPARE(box.kind, MessageKind::Error);
        const QString said = failurePrefix + lostBeforeTheCommit + QString::number(server.port()) +
                             QStringLiteral(") foi perdida enquanto a unificação era confirmada. O programa se "
                                            "conectou de novo e verificou que ela não foi gravada: nada foi alterado. "
                                            "Processe o grupo de novo.\n");
        QVERIFY2(box.text.startsWith(said), qPrintable(box.text));
        QVERIFY2(box.text.size() > said.size(), qPrintable(box.text)); // the client's own text below
        QCOMPARE(shownAtTheCheck,
                 QStringLiteral("Conexão perdida na confirmação: verificando se a unificação foi gravada (até %1 "
                                "segundos)…")
                     .arg(ConnectionSetup::kMostSecondsToOpen + MergeRun::kLockWaitSeconds));
        QVERIFY(w.waitShown().isEmpty());
        // The log ends with the generator statement and its empty line: no end line.
        QVERIFY2(logAtTheBox.value(logAtTheBox.size() - 2).startsWith(QStringLiteral("SET GENERATOR")),
                 qPrintable(logAtTheBox.join(u'|')));
        QCOMPARE(logLines(*w), logAtTheBox);
        QCOMPARE(dumpDatabase(db), before);
        // Opened again to look, through the whole set-up, and the lists reloaded on it.
        QVERIFY(w.setups() > setups);
        QVERIFY(w->Conexao().connected());
        QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(group));
        w.boxes().clear();
        mergeWorksAgain(w, db);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(sairEndsTheProgram(*w));
    }

    void lostWhileIdle_data() {
        QTest::addColumn<bool>("restart");   // the server process was restarted; else the attachment ended
        QTest::addColumn<QString>("action"); // the operator's first action afterwards
        for (const bool restart : {true, false}) {
            const char* how = restart ? "server restarted" : "attachment ended";
            QTest::addRow("%s, then a click in the group list", how) << restart << "click";
            QTest::addRow("%s, then the search box", how) << restart << "search";
            QTest::addRow("%s, then Processar", how) << restart << "processar";
        }
        // The run's transaction started on the old attachment; its first read finds it gone.
        QTest::addRow("attachment ended after the run's transaction started") << false << "processar, at the read";
    }
    // The connection is lost while the window waits for the operator (a backup at night restarts
    // the server). The first action afterwards finds it lost, opens it again through the whole
    // set-up and works; no box says anything of it. The group is then merged in full.
    void lostWhileIdle() {
        QFETCH(bool, restart);
        QFETCH(QString, action);
        OwnServer server;
        QVERIFY(server.ok());
        ScratchDatabase db{server.fbServer()};
        QVERIFY(db.install(installation));

        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        // The operator looks at the other group, or already at the one to merge.
        QVERIFY(selectGroup(*w, action == QLatin1String("click") ? otherGroup : group));
        const QString id = attachmentId(w->Conexao());
        QCOMPARE(w.setups(), 1);
        w.sent().clear();
        bool lost = false;
        if (action == QLatin1String("processar, at the read"))
            arm(
                w, 0, [&] { return killAttachment(db, id); }, &lost);
        else
            lost = restart ? server.kill() && server.start() : killAttachment(db, id);
        if (!action.startsWith(QLatin1String("processar")))
            QVERIFY(lost);
        // Nothing has told the window yet.
        QVERIFY(w->Conexao().connected());

        if (action == QLatin1String("click")) {
            QVERIFY(selectGroup(*w, group));
        } else if (action == QLatin1String("search")) {
            search(*w, group.left(2));
            QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0), QStringList{group});
            QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
            search(*w, QString());
        }
        if (action.startsWith(QLatin1String("processar"))) {
            mergeWorksAgain(w, db);
            if (QTest::currentTestFailed())
                return;
            QVERIFY(lost);
            if (action.endsWith(QLatin1String("the read"))) {
                // The read that met the lost connection, then the same on the new attachment.
                QCOMPARE(w.sent().mid(0, 2), QStringList({lockGroupSql(group), lockGroupSql(group)}));
            }
        } else {
            QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
            QCOMPARE(gridColumn(grid(*w, "DBGrid3"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
        }
        // One new attachment, made through the whole set-up.
        QCOMPARE(w.setups(), 2);
        QVERIFY(attachmentId(w->Conexao()) != id);
        if (!action.startsWith(QLatin1String("processar"))) {
            mergeWorksAgain(w, db);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY(sairEndsTheProgram(*w));
    }

    void serverKilled_data() {
        QTest::addColumn<int>("after");
        QTest::addColumn<bool>("backDuringTheBox");
        QTest::newRow("after the first statement, back while the box is open") << check + 1 << true;
        QTest::newRow("between the two members, back while the box is open") << check + 98 << true;
        QTest::newRow("before the generator statement, back while the box is open") << check + 197 << true;
        QTest::newRow("in the middle of the second member, back after the run") << check + 150 << false;
    }
    void serverKilled() {
        QFETCH(int, after);
        QFETCH(bool, backDuringTheBox);
        OwnServer server;
        QVERIFY(server.ok());
        ScratchDatabase db{server.fbServer()};
        QVERIFY(db.install(installation));
        const QStringList before = dumpDatabase(db);

        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, group));
        bool killed = false;
        arm(
            w, after, [&] { return server.kill(); }, &killed);
        AtTheBox atBox;
        bool restarted = false;
        w.boxes().setOnShow([&](const MessageRecord&) {
            atBox = atTheBox(w);
            if (backDuringTheBox)
                restarted = server.start();
        });

        processarFailsOnTheLostConnection(w, after, killed, atBox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(button(*w, "btnProcessa")->isEnabled());
        w.setBeforeStatement({});

        if (backDuringTheBox) {
            QVERIFY(restarted);
            // The reload found the server back and attached again through the whole set-up.
            QCOMPARE(w.setups(), 2);
            QVERIFY(w->Conexao().connected());
            QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(group));
            QCOMPARE(dumpDatabase(db), before);
            mergeWorksAgain(w, db);
            if (QTest::currentTestFailed())
                return;
        } else {
            // The reload could not reach the server: the group list stays closed and empty, the
            // two taxpayer lists keep the group as it was before the run, and none of that is
            // shown a second time.
            QVERIFY(!w->Conexao().connected());
            QCOMPARE(grid(*w, "DBGrid1")->model()->rowCount(), 0);
            QCOMPARE(gridColumn(grid(*w, "DBGrid3"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
            QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
            // Typing while the group list is closed reaches nothing.
            search(*w, QStringLiteral("1"));
            search(*w, QString());
            QCOMPARE(w.boxes().messages().size(), 1);

            // "Processar" while the server is still down: one clean error box, nothing else; the
            // window said it was opening the connection while it tried.
            w.boxes().clear();
            QString shownAtTheSetUp;
            w.setAtSetup([&] { shownAtTheSetUp = w.waitShown(); });
            button(*w, "btnProcessa")->click();
            w.setAtSetup({});
            QCOMPARE(shownAtTheSetUp, QStringLiteral("Abrindo a conexão com o servidor localhost (porta %1) (até %2 "
                                                     "segundos)…")
                                          .arg(server.port())
                                          .arg(ConnectionSetup::kMostSecondsToOpen));
            QVERIFY(w.waitShown().isEmpty());
            QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
            QCOMPARE(w.boxes().messages()[0].kind, MessageKind::Error);
            QVERIFY(w.boxes().messages()[0].text.startsWith(failurePrefix));
            QVERIFY(!w->Conexao().connected());
            QVERIFY(button(*w, "btnProcessa")->isEnabled());

            // The group the lists still hold is merged once the server is back, attaching again
            // through the whole set-up.
            QVERIFY(server.start());
            QCOMPARE(dumpDatabase(db), before);
            const int setups = w.setups();
            w.boxes().clear();
            button(*w, "btnProcessa")->click();
            QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
            QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
            QCOMPARE(w.setups(), setups + 1);
            QCOMPARE(db.queryColumn(QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES ORDER BY 1")),
                     (QStringList{"100", "300", "301"}));
            QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0), QStringList{otherGroup});
        }
        QVERIFY(sairEndsTheProgram(*w));
    }
};

QTEST_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
