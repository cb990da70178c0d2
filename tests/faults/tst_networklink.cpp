// The workstation across a network. The window reaches the test server through a relay on loopback
// (LinkRelay) that delays the link, stalls it, cuts it, and counts the client's round trips:
// - how many round trips each action of the operator costs (counts, not times: they do not depend
//   on the machine's speed);
// - changes of the search text that arrive while a reload runs are loaded together, once;
// - what the operator is told, and what the database holds afterwards (seen through a connection
//   of its own), when the link stalls or fails in the middle of a merge, while its commit is under
//   way (the commit lost before the server saw it; carried out, its answer lost; the server no
//   longer reachable to ask; the server never told), and at any other action.

#include "LinkRelay.h"
#include "ScratchDatabase.h"
#include "TaxpayerScript.h"
#include "WindowFixture.h"
#include "app/LogView.h"
#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "connection/ConnectionSetup.h"
#include "db/TextLiteral.h"
#include "merge/MergeRun.h"
#include "merge/RepointStatements.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

using namespace uc;
using namespace uc::test;

namespace {

const QString group = QStringLiteral("11.111.111/0001-91");
const QString otherGroup = QStringLiteral("22.222.222/0001-91");

// The principal 100 and two duplicates, each referred to from a few tables; another group of two.
const QString installation =
    insertTaxpayer("100", group, "ANA") + insertTaxpayer("205", group, "BETO") + insertTaxpayer("907", group, "CARLA") +
    insertTaxpayer("300", otherGroup, "DORA") + insertTaxpayer("301", otherGroup, "EDU") +
    QStringLiteral("INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (1, 1, '205');\n"
                   "INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) VALUES (1, 1, '907', '205');\n"
                   "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, 'PREFEITURA');\n"
                   "SET GENERATOR GEN_GR_CONTRIBUINTES TO 907;\n");

const QString taxpayerCodes = QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES ORDER BY 1");
const QStringList unmerged{"100", "205", "300", "301", "907"};
const QStringList merged{"100", "300", "301"};

const QString failurePrefix = QStringLiteral("Erro na Geração.\rErro: ");
const QString checkTheLink =
    QStringLiteral("Verifique se o servidor está ligado e se a rede até ele funciona, e tente de novo.");

// A database installed behind a link: the program's settings name the relay's port.
struct Installation {
    Installation() : relay(std::make_unique<LinkRelay>(db.server().port())), link(*relay) {
        ok = link.ok() && db.runSql(installation) && db.writeSettings(db.folder(), link.port());
    }
    // The server as the boxes name it.
    QString server() const { return QStringLiteral("o servidor localhost (porta %1)").arg(link.port()); }
    // The database's location as the program names it: through the link.
    QString location() const {
        return db.location().replace(QStringLiteral("localhost/%1:").arg(db.server().port()),
                                     QStringLiteral("localhost/%1:").arg(link.port()));
    }
    // The link goes away for good, and with it whatever the server still held open through it.
    void endLink() { relay.reset(); }

    ScratchDatabase db;
    std::unique_ptr<LinkRelay> relay;
    LinkRelay& link;
    bool ok = false;
};

QLineEdit* searchBox(TFPrin& window) {
    return window.findChild<QLineEdit*>(QStringLiteral("Edit1"));
}

void clickProcessar(ShownWindow& w) {
    w.boxes().clear();
    button(*w, "btnProcessa")->click();
}

} // namespace

class TestNetworkLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    // Round trips of the client for each action, on a link that holds every piece of data a few
    // milliseconds each way, as a network does: what the client sends without waiting for an
    // answer travels with the request that follows it.
    void roundTripsPerAction() {
        Installation i;
        QVERIFY(i.ok);
        i.link.setDelay(5);

        // Start-up: the probe's attach and detach, the attach, the reads' transaction, the
        // company's name, the group list and one reload of the two taxpayer lists.
        long before = i.link.roundTrips();
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        const long startUp = i.link.roundTrips() - before;
        qInfo("start-up: %ld round trips", startUp);
        QVERIFY2(startUp <= 20, qPrintable(QString::number(startUp)));
        QCOMPARE(w.sent().size(), 4);

        // One change of the search text: one reload, two queries of two round trips each.
        before = i.link.roundTrips();
        w.sent().clear();
        search(*w, QStringLiteral("2"));
        const long keystroke = i.link.roundTrips() - before;
        qInfo("one change of the search text: %ld round trips", keystroke);
        QVERIFY2(keystroke <= 4, qPrintable(QString::number(keystroke)));
        QCOMPARE(w.sent(),
                 QStringList({DuplicateBrowser::principalSql(otherGroup), DuplicateBrowser::memberSql(otherGroup)}));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));
        search(*w, QString());

        // One move in the group list: the same.
        const QString other = w->browser().cds1().fieldAsText(QStringLiteral("NOME")) == group ? otherGroup : group;
        before = i.link.roundTrips();
        QVERIFY(selectGroup(*w, other));
        const long move = i.link.roundTrips() - before;
        qInfo("one move in the group list: %ld round trips", move);
        QVERIFY2(move <= 4, qPrintable(QString::number(move)));

        // A merge of a group of three, 196 statements: its transaction, the read that locks the
        // group, one round trip per statement, the highest code, the generator, the commit.
        QVERIFY(selectGroup(*w, group));
        before = i.link.roundTrips();
        long atTheBox = 0;
        w.boxes().setOnShow([&](const MessageRecord&) { atTheBox = i.link.roundTrips() - before; });
        clickProcessar(w);
        QCOMPARE(w.boxes().messages().size(), 1);
        QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
        const long reload = i.link.roundTrips() - before - atTheBox;
        qInfo("merge of a group of three: %ld round trips for 196 statements (%.3f each); the lists reloaded "
              "after it: %ld",
              atTheBox, double(atTheBox) / 196, reload);
        QVERIFY2(atTheBox <= 196 * 106 / 100, qPrintable(QString::number(atTheBox)));
        // The group list and one reload of the taxpayer lists, nothing read twice.
        QVERIFY2(reload <= 6, qPrintable(QString::number(reload)));
        QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
        QVERIFY(sairEndsTheProgram(*w));
    }

    // The same with punctuation set aside, one group written in three forms and the other in two:
    // the choice reads the three lists once, as the end of a run does; a keystroke and a move read
    // the two taxpayer lists of their group once, through the index by its first and last forms, and
    // the rare group of more forms costs one more query; a merge sends one round trip per statement
    // and a few more.
    void roundTripsIgnoringPunctuation() {
        Installation i;
        QVERIFY(i.ok);
        QVERIFY(i.db.runSql(QStringLiteral("UPDATE GR_CONTRIBUINTES SET CNPJ_CNT = '11111111000191' WHERE COD_CNT = "
                                           "'205';\nUPDATE GR_CONTRIBUINTES SET CNPJ_CNT = ' 11.111.111/0001-91' "
                                           "WHERE COD_CNT = '907';\nUPDATE GR_CONTRIBUINTES SET CNPJ_CNT = "
                                           "'22222222000191' WHERE COD_CNT = '301';\n")));
        i.link.setDelay(5);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0), QStringList{});

        long before = i.link.roundTrips();
        button(*w, "chkIgnoraPontuacao")->click();
        const long choice = i.link.roundTrips() - before;
        qInfo("the choice: %ld round trips", choice);
        QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0).size(), 2);
        // The group list and one reading of the taxpayer lists, or two for the group of three forms.
        const bool threeFormsFirst = w->browser().cds1().fieldAsText(QStringLiteral("NOME")) == group;
        QVERIFY2(choice <= (threeFormsFirst ? 8 : 6), qPrintable(QString::number(choice)));

        before = i.link.roundTrips();
        search(*w, QStringLiteral("222222220"));
        const long keystroke = i.link.roundTrips() - before;
        qInfo("a keystroke: %ld round trips", keystroke);
        QVERIFY2(keystroke <= 4, qPrintable(QString::number(keystroke)));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));
        search(*w, QString());

        QVERIFY(selectGroup(*w, otherGroup));
        before = i.link.roundTrips();
        QVERIFY(selectGroup(*w, group));
        const long moveToThree = i.link.roundTrips() - before;
        before = i.link.roundTrips();
        QVERIFY(selectGroup(*w, otherGroup));
        const long moveToTwo = i.link.roundTrips() - before;
        qInfo("a move: %ld round trips to a group of two forms, %ld to one of three", moveToTwo, moveToThree);
        QVERIFY2(moveToTwo <= 4, qPrintable(QString::number(moveToTwo)));
        QVERIFY2(moveToThree <= 6, qPrintable(QString::number(moveToThree)));

        QVERIFY(selectGroup(*w, group));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
        before = i.link.roundTrips();
        long atTheBox = 0;
        w.boxes().setOnShow([&](const MessageRecord&) { atTheBox = i.link.roundTrips() - before; });
        clickProcessar(w);
        QCOMPARE(w.boxes().messages().size(), 1);
        QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
        qInfo("merge of a group of three forms: %ld round trips for 196 statements", atTheBox);
        QVERIFY2(atTheBox <= 196 * 106 / 100, qPrintable(QString::number(atTheBox)));
        QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
    }

    // Every minute the window ends its connection's transaction for reads, with one round trip: an
    // idle window holds nothing on the server, and after that sends nothing across the link, also
    // when the link has gone silent (it would freeze on it); the next read starts a transaction again.
    void anIdleWindowHoldsNothing() {
        Installation i;
        QVERIFY(i.ok);
        i.link.setDelay(5);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        auto* ending = w->findChild<QTimer*>(QStringLiteral("tmrEncerraLeituras"));
        QVERIFY(ending && ending->isActive());
        QCOMPARE(ending->interval(), 60 * 1000);
        const QString attachment = attachmentId(w->Conexao());
        auto transactions = [&] {
            return i.db.queryColumn(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = ") +
                                    attachment);
        };
        QCOMPARE(transactions(), QStringList{"1"});

        // The minutes, shortened: the first ends the transaction the start-up used, in one round trip;
        // then the idle window sends nothing, on a link that still answers or on one gone silent.
        ending->setInterval(100);
        const long before = i.link.roundTrips();
        QTRY_COMPARE(transactions(), QStringList{"0"});
        QCOMPARE(i.link.roundTrips() - before, 1L);
        QTest::qWait(300);
        QCOMPARE(i.link.roundTrips() - before, 1L);
        i.link.setStalled(true);
        QElapsedTimer idle;
        idle.start();
        QTest::qWait(500);
        QVERIFY2(idle.elapsed() < 2000, qPrintable(QString::number(idle.elapsed())));
        QCOMPARE(i.link.roundTrips() - before, 1L);
        i.link.setStalled(false);
        QCOMPARE(transactions(), QStringList{"0"});

        // The next action starts one again.
        search(*w, QStringLiteral("2"));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));
        QCOMPARE(transactions(), QStringList{"1"});
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
    }

    // While a box waits for the operator, a run's or any other action's, the minute passes without
    // anything sent: the transaction is ended at the first minute after.
    void nothingSentWhileABoxIsOpen_data() {
        QTest::addColumn<bool>("ofARun"); // else the error box of a move in the group list
        QTest::newRow("the box of a refused run") << true;
        QTest::newRow("the error box of a move") << false;
    }
    void nothingSentWhileABoxIsOpen() {
        QFETCH(bool, ofARun);
        Installation i;
        QVERIFY(i.ok);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        auto* ending = w->findChild<QTimer*>(QStringLiteral("tmrEncerraLeituras"));
        QVERIFY(ending);
        QVERIFY(selectGroup(*w, group));
        // A run refused at its first read; a move whose member list cannot be read.
        QVERIFY(i.db.runSql(ofARun ? QStringLiteral("DELETE FROM GR_CONTRIBUINTES WHERE COD_CNT = '205';")
                                   : QStringLiteral("ALTER TABLE GR_CONTRIBUINTES DROP LOGIN_ALT_CNT;")));
        long atBox = -1;
        long afterWaiting = -1;
        bool readsOpenAtBox = false;
        bool readsOpenAfterWaiting = false;
        w.boxes().setOnShow([&](const MessageRecord&) {
            // Counted once what the action sent before the box has crossed the link.
            QTest::qWait(100);
            atBox = i.link.roundTrips();
            readsOpenAtBox = w->Conexao().readsOpen();
            QTest::qWait(400);
            afterWaiting = i.link.roundTrips();
            readsOpenAfterWaiting = w->Conexao().readsOpen();
        });
        // Set now: the click that follows holds the event loop until its box.
        ending->setInterval(50);
        if (ofARun)
            clickProcessar(w);
        else
            selectGroup(*w, otherGroup);
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        QVERIFY2(w.boxes().messages()[0].text.contains(ofARun ? QStringLiteral("alterados em outra estação")
                                                              : QStringLiteral("LOGIN_ALT_CNT")),
                 qPrintable(w.describeBoxes()));
        QVERIFY(readsOpenAtBox);
        QVERIFY(readsOpenAfterWaiting);
        QCOMPARE(afterWaiting, atBox);
        QTRY_VERIFY(!w->Conexao().readsOpen());
    }

    // Characters typed while the taxpayers of a group are on their way across the link wait in
    // the event queue; once the read is back they are taken together, and only the group the last
    // of them leaves is read.
    void changesDuringAReloadAreTakenTogether() {
        Installation i;
        QVERIFY(i.ok);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QLineEdit* box = searchBox(*w);
        box->setFocus();
        bool typed = false;
        w.setBeforeStatement([&](const QString& sql) {
            // The operator goes on typing while the first character's reload reads the taxpayers.
            if (typed || !sql.startsWith(QStringLiteral("SELECT CNT.COD_CNT")))
                return;
            typed = true;
            for (const QChar c : QStringLiteral("2.22"))
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(box, new QKeyEvent(type, 0, Qt::NoModifier, QString(c)));
        });
        w.sent().clear();
        QTest::keyClick(box, Qt::Key_2);
        settle(*w);
        QVERIFY(typed);
        // The characters typed meanwhile, then what they queued.
        QCoreApplication::sendPostedEvents(box);
        QCOMPARE(box->text(), QStringLiteral("22.22"));
        settle(*w);
        // The first character's reload, then one for all the others.
        QCOMPARE(w.sent(),
                 QStringList({DuplicateBrowser::principalSql(otherGroup), DuplicateBrowser::memberSql(otherGroup),
                              DuplicateBrowser::principalSql(otherGroup), DuplicateBrowser::memberSql(otherGroup)}));
        QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0), QStringList{otherGroup});
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"DORA", "EDU"}));
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
    }

    // The link stalls, or is cut, in the middle of a run, before its commit. A stall only slows it;
    // a cut fails it, and nothing of it is written: the server undoes the work of a connection that
    // is gone. The box says so, in the program's words, with the client's below.
    void linkFailsBeforeTheCommit_data() {
        QTest::addColumn<bool>("cut"); // else stalled for two seconds
        QTest::newRow("stalled in the middle of the run") << false;
        QTest::newRow("cut in the middle of the run") << true;
    }
    void linkFailsBeforeTheCommit() {
        QFETCH(bool, cut);
        Installation i;
        QVERIFY(i.ok);
        const QStringList before = dumpDatabase(i.db);
        ShownWindow w(i.db.folder());
        QVERIFY(selectGroup(*w, group));
        int statements = 0;
        std::thread lifter;
        w.setBeforeStatement([&](const QString&) {
            if (++statements != 120)
                return;
            if (cut) {
                i.link.cutAll();
                return;
            }
            // The window's thread waits in the run: the stall is lifted from another.
            i.link.setStalled(true);
            lifter = std::thread([&i] {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                i.link.setStalled(false);
            });
        });
        clickProcessar(w);
        w.setBeforeStatement({});
        if (lifter.joinable())
            lifter.join();
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        if (!cut) {
            QCOMPARE(box.text, QStringLiteral("Fim do Processo."));
            QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
            return;
        }
        QCOMPARE(box.kind, MessageKind::Error);
        QVERIFY2(box.text.startsWith(failurePrefix + QStringLiteral("A conexão com ") + i.server() +
                                     QStringLiteral(" foi perdida durante a unificação, antes de ela ser confirmada: "
                                                    "nada foi gravado")),
                 qPrintable(box.text));
        // The client's own text, below, for the administrator.
        QVERIFY2(box.text.count(QLatin1Char('\n')) >= 1 && !box.text.section(QLatin1Char('\n'), 1).trimmed().isEmpty(),
                 qPrintable(box.text));
        QCOMPARE(dumpDatabase(i.db), before);
        // The reload after the box attached again: the group is there, and merges.
        QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(group));
        QVERIFY(selectGroup(*w, group));
        clickProcessar(w);
        QCOMPARE(w.boxes().messages().size(), 1);
        QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
        QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
    }

    // The link dies in the middle of a run where the server does not notice (a VPN, a NAT or a Wi-Fi
    // roam drops it): the server keeps the lost attachment, its transaction and its locks on the
    // group until its keep-alive tells it. The box says nothing was written; "Processar" again, as
    // it invites, waits for the group at most MergeRun::kLockWaitSeconds, showing the wait, and is
    // refused with nothing changed; once the server lets the lost connection go, the group merges.
    void lostLinkWhoseLocksTheServerKeeps() {
        Installation i;
        QVERIFY(i.ok);
        const QStringList before = dumpDatabase(i.db);
        ShownWindow w(i.db.folder());
        QVERIFY(selectGroup(*w, group));
        int statements = 0;
        w.setBeforeStatement([&](const QString&) {
            if (++statements == 120)
                i.link.cutAll(true);
        });
        clickProcessar(w);
        w.setBeforeStatement({});
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        QVERIFY2(w.boxes().messages()[0].text.startsWith(failurePrefix + QStringLiteral("A conexão com ") + i.server() +
                                                         QStringLiteral(" foi perdida durante a unificação, antes de "
                                                                        "ela ser confirmada: nada foi gravado")),
                 qPrintable(w.boxes().messages()[0].text));
        QCOMPARE(dumpDatabase(i.db), before);
        QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(group));

        // Again: the group is held by the lost attachment.
        QVERIFY(selectGroup(*w, group));
        QString shownAtTheLock;
        w.setBeforeStatement([&](const QString& sql) {
            if (sql == lockGroupSql(group))
                shownAtTheLock = w.waitShown();
        });
        QElapsedTimer waited;
        waited.start();
        clickProcessar(w);
        const qint64 elapsed = waited.elapsed();
        w.setBeforeStatement({});
        qInfo("the refused run took %lld ms", elapsed);
        QCOMPARE(shownAtTheLock,
                 QStringLiteral("Esperando que outra conexão libere os contribuintes do grupo (até %1 segundos)…")
                     .arg(MergeRun::kLockWaitSeconds));
        QVERIFY(w.waitShown().isEmpty());
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        QCOMPARE(box.kind, MessageKind::Error);
        QVERIFY2(box.text.startsWith(failurePrefix +
                                     QStringLiteral("Os contribuintes deste CPF/CNPJ estão presos por outra conexão ao "
                                                    "banco de dados, que não os liberou em %1 segundos")
                                         .arg(MergeRun::kLockWaitSeconds)),
                 qPrintable(box.text));
        QVERIFY2(
            box.text.contains(QStringLiteral("Nenhuma alteração foi feita. Tente de novo daqui a alguns minutos.\n")),
            qPrintable(box.text));
        // The server looks at its waits once a second: the bound, give or take one.
        QVERIFY2(elapsed >= (MergeRun::kLockWaitSeconds - 1) * 1000 &&
                     elapsed < (MergeRun::kLockWaitSeconds + 5) * 1000,
                 qPrintable(QString::number(elapsed)));
        QCOMPARE(dumpDatabase(i.db), before);
        QVERIFY(button(*w, "btnProcessa")->isEnabled());

        // The server hears of the lost connection, undoes its work and lets the group go: the run
        // waits for that, if it has not happened yet, and merges.
        i.link.letServersGo();
        QVERIFY(selectGroup(*w, group));
        clickProcessar(w);
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
        QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
    }

    // The connection is lost while the commit is under way, so the program cannot know from the
    // commit whether the server committed. It opens the connection again and asks the database,
    // and tells the operator what it found: written (a success), not written, or that it cannot
    // know and how to tell later. Never a written run reported as failed.
    void commitAnswerLost_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("written");    // what the database holds afterwards
        QTest::addColumn<QString>("outcome"); // what the box says: "gravada", "não gravada", "desconhecido"
        QTest::newRow("the commit never reaches the server") << "request" << false << "não gravada";
        QTest::newRow("committed, the answer lost") << "answer" << true << "gravada";
        QTest::newRow("committed, the answer lost, the server out of reach to ask")
            << "answer, down" << true << "desconhecido";
        // The server still holds the run's transaction, waiting for a client that is gone: the
        // program waits for it a while, and cannot say.
        QTest::newRow("the commit never reaches the server, which is never told")
            << "request, silent" << false << "desconhecido";
    }
    void commitAnswerLost() {
        QFETCH(QString, how);
        QFETCH(bool, written);
        QFETCH(QString, outcome);
        auto i = std::make_unique<Installation>();
        QVERIFY(i->ok);
        LinkRelay& link = i->link;
        const QStringList before = dumpDatabase(i->db);
        ShownWindow w(i->db.folder());
        QVERIFY(selectGroup(*w, group));
        const int setups = w.setups();
        w.setBeforeCommit([&] {
            if (how.startsWith(QLatin1String("answer"))) {
                if (how.endsWith(QLatin1String("down")))
                    link.setDown(true);
                link.cutAfterNextAnswer();
            } else {
                link.cutAtNextRequest(how.endsWith(QLatin1String("silent")));
            }
        });
        QStringList logAtTheBox;
        w.boxes().setOnShow([&](const MessageRecord&) {
            logAtTheBox = logLines(*w);
            // The link comes back while the operator reads the box.
            link.setDown(false);
        });
        clickProcessar(w);
        w.setBeforeCommit({});
        QVERIFY(link.armedCutDone());
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        const QString lost = QStringLiteral("A conexão com ") + i->server() +
                             QStringLiteral(" foi perdida enquanto a unificação era confirmada");
        if (outcome == QStringLiteral("gravada")) {
            QCOMPARE(box.kind, MessageKind::Information);
            QCOMPARE(box.text, QStringLiteral("Fim do Processo.\n\n") + lost +
                                   QStringLiteral(". O programa se conectou de novo e verificou que ela foi gravada."));
            // A run that was written ends as one: the end line after the box.
            QVERIFY(logLines(*w).last().startsWith(QStringLiteral("--- FIM --- ")));
        } else {
            QCOMPARE(box.kind, MessageKind::Error);
            const QString said =
                outcome == QStringLiteral("não gravada")
                    ? lost + QStringLiteral(". O programa se conectou de novo e verificou que ela não foi gravada: "
                                            "nada foi alterado. Processe o grupo de novo.\n")
                    : lost +
                          QStringLiteral(", e o programa não conseguiu verificar se ela foi gravada. Para saber, "
                                         "feche o programa e abra-o de novo quando o servidor estiver respondendo: "
                                         "se o CPF/CNPJ %1 não estiver mais na lista de repetidos, ou estiver sem os "
                                         "contribuintes que seriam unificados, a unificação foi gravada; se estiver "
                                         "com todos eles, nada foi alterado.\n")
                              .arg(group);
            QVERIFY2(box.text.startsWith(failurePrefix + said), qPrintable(box.text));
            // Below, the client's own text.
            QVERIFY2(box.text.size() > failurePrefix.size() + said.size(), qPrintable(box.text));
            QCOMPARE(logLines(*w), logAtTheBox);
            QVERIFY(!logLines(*w).last().startsWith(QStringLiteral("--- FIM --- ")));
        }
        // The connection was opened again, through the whole set-up, to ask (and, when the server
        // was out of reach then, once more for the reload after the box).
        QVERIFY(w.setups() > setups);
        QVERIFY(button(*w, "btnProcessa")->isEnabled());

        if (how.endsWith(QLatin1String("silent"))) {
            // The server hears of the lost client only when its end of the link goes: it then
            // undoes the run.
            QVERIFY(sairEndsTheProgram(*w));
            i->endLink();
        }
        QCOMPARE(i->db.queryColumn(taxpayerCodes), written ? merged : unmerged);
        if (!written)
            QCOMPARE(dumpDatabase(i->db), before);
        if (how.endsWith(QLatin1String("silent")))
            return;
        // The lists were reloaded after the box, on the connection opened again: they show the
        // database as it is.
        QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0).contains(group), !written);
        if (!written) {
            QVERIFY(selectGroup(*w, group));
            clickProcessar(w);
            QCOMPARE(w.boxes().messages().size(), 1);
            QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
            QCOMPARE(i->db.queryColumn(taxpayerCodes), merged);
        }
        QVERIFY(sairEndsTheProgram(*w));
    }

    // A run with nobody to merge (every other taxpayer of the group belongs to another company)
    // still commits its generator statement. When that commit's answer is lost, no taxpayer can have
    // changed whatever the server did, and the box says so: not "written", which would be taken for
    // a merge.
    void lostCommitOfARunThatMergesNobody() {
        Installation i;
        QVERIFY(i.ok);
        const QString third = QStringLiteral("33.333.333/0001-91");
        QVERIFY(i.db.runSql(insertTaxpayer("400", third, "FABIO") + insertTaxpayer("401", third, "GIL", 2)));
        ShownWindow w(i.db.folder());
        QVERIFY(selectGroup(*w, third));
        const int setups = w.setups();
        w.setBeforeCommit([&] { i.link.cutAfterNextAnswer(); });
        clickProcessar(w);
        w.setBeforeCommit({});
        QVERIFY(i.link.armedCutDone());
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        QCOMPARE(box.kind, MessageKind::Error);
        const QString said =
            failurePrefix + QStringLiteral("A conexão com ") + i.server() +
            QStringLiteral(" foi perdida enquanto a unificação era confirmada. Nenhum contribuinte "
                           "deste grupo seria unificado, então nenhum foi alterado; só o gerador de "
                           "códigos de contribuinte pode ter ficado sem ajuste, e o próximo processo o "
                           "ajusta.\n");
        QVERIFY2(box.text.startsWith(said), qPrintable(box.text));
        QVERIFY(!box.text.contains(QStringLiteral("foi gravada")));
        QCOMPARE(i.db.queryColumn(QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT STARTING WITH "
                                                 "'40' ORDER BY 1")),
                 (QStringList{"400", "401"}));
        // The reload after the box attached again.
        QVERIFY(w.setups() > setups);
        QVERIFY(gridColumn(grid(*w, "DBGrid1"), 0).contains(third));
    }

    // Any other action that meets a lost connection, and cannot open it again because the server
    // is out of reach, shows a box in the program's words that names the server and says what to
    // do. Once the link is back, the same action works.
    void lostConnectionAtAnAction_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("a move in the group list") << "move";
        QTest::newRow("the search box") << "search";
        QTest::newRow("Processar, at its first read") << "processar";
    }
    void lostConnectionAtAnAction() {
        QFETCH(QString, action);
        Installation i;
        QVERIFY(i.ok);
        const QStringList before = dumpDatabase(i.db);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, action == QLatin1String("processar") ? group : otherGroup));
        i.link.setDown(true);
        i.link.cutAll();

        auto act = [&] {
            w.boxes().clear();
            if (action == QLatin1String("move"))
                selectGroup(*w, group);
            else if (action == QLatin1String("search"))
                search(*w, group.left(2));
            else
                clickProcessar(w);
        };
        act();
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const MessageRecord box = w.boxes().messages()[0];
        QCOMPARE(box.kind, MessageKind::Error);
        // The connection lost, then opened again once through the whole set-up: the attach finds
        // the server out of reach.
        const QString lost = QStringLiteral("Não foi possível conectar ao banco de dados %1: o servidor não pôde ser "
                                            "alcançado pela rede. ")
                                 .arg(i.location()) +
                             checkTheLink;
        if (action == QLatin1String("processar"))
            QVERIFY2(box.text.startsWith(failurePrefix + lost), qPrintable(box.text));
        else
            QVERIFY2(box.text.startsWith(lost), qPrintable(box.text));
        QCOMPARE(dumpDatabase(i.db), before);

        w.boxes().clear();
        i.link.setDown(false);
        if (action == QLatin1String("processar")) {
            // The lists still hold the group; the run attaches again and merges it.
            clickProcessar(w);
            QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
            QCOMPARE(w.boxes().messages()[0].text, QStringLiteral("Fim do Processo."));
            QCOMPARE(i.db.queryColumn(taxpayerCodes), merged);
        } else {
            // A click on the group already current reloads nothing: the operator clicks another one
            // and comes back.
            search(*w, QString());
            QVERIFY(selectGroup(*w, otherGroup));
            QVERIFY(selectGroup(*w, group));
            QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"ANA", "BETO", "CARLA"}));
            QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        }
    }

    // A connection lost in the middle of an action whose read is repeated on a new attachment (the
    // link comes straight back) is no news for the operator: no box, only the wait while the
    // connection is opened again.
    void cutAndBackAtOnceIsNoNews() {
        Installation i;
        QVERIFY(i.ok);
        ShownWindow w(i.db.folder());
        const int setups = w.setups();
        i.link.cutAll();
        // The wait for the new attachment is on the window while it is made.
        QString shownAtTheSetUp;
        w.setAtSetup([&] { shownAtTheSetUp = w.waitShown(); });
        QVERIFY(selectGroup(*w, otherGroup));
        w.setAtSetup({});
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QCOMPARE(w.setups(), setups + 1);
        QCOMPARE(shownAtTheSetUp, QStringLiteral("Conexão com %1 perdida: conectando de novo (até %2 segundos)…")
                                      .arg(i.server())
                                      .arg(ConnectionSetup::kMostSecondsToOpen));
        QVERIFY(w.waitShown().isEmpty());
    }

    // At start-up, a server out of reach: the box names the database and says what to do.
    void startUpOutOfReach() {
        Installation i;
        QVERIFY(i.ok);
        i.link.setDown(true);
        ShownWindow w(i.db.folder());
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        const QString location = i.location();
        QVERIFY2(w.boxes().messages()[0].text.startsWith(
                     QStringLiteral("Não foi possível conectar ao banco de dados %1: o servidor não pôde ser "
                                    "alcançado pela rede. ")
                         .arg(location) +
                     checkTheLink),
                 qPrintable(w.boxes().messages()[0].text));
        QCOMPARE(w->windowTitle(), QStringLiteral("FPrin"));
    }
};

QTEST_MAIN(TestNetworkLink)
#include "tst_networklink.moc"
