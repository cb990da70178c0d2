// Two workstations work on one database. The window merges a group while another workstation
// (this program's own merge run on a connection and a thread of its own, or a script that merges
// with plain statements) merges the same group the other way round, changes its taxpayers or
// merges another group. Whatever the order, every way each side ends leaves at least one taxpayer
// of the group, every reference on a taxpayer that exists, and tells the operator what happened.

#include "ErrorOf.h"
#include "ScratchDatabase.h"
#include "WindowFixture.h"
#include "browser/DuplicateBrowser.h"
#include "browser/List.h"
#include "common/Error.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RowSet.h"
#include "merge/MergeRun.h"
#include "merge/RepointStatements.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

using namespace uc;
using namespace uc::test;

namespace {

const QString group = QStringLiteral("11.111.111/0001-91");
const QString secondGroup = QStringLiteral("44.444.444/0001-91");

// A group of three: the window keeps 0100 (first by name), the other workstation 0205. A second
// group for the runs that do not meet, and a taxpayer of no group.
const QString installation =
    QStringLiteral(
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0100', '%1', 'ANA');\n"
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0205', '%1', 'BETO');\n"
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0999', '%1', 'CARLA');\n"
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0300', '22', 'DORA');\n"
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0400', '%2', 'IVO');\n"
        "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '0998', '%2', 'JUCA');\n"
        "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (1, 1, '0100');\n"
        "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (2, 1, '0205');\n"
        "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (3, 1, '0999');\n"
        "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (4, 1, '0300');\n"
        "INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (5, 1, '0998');\n"
        "INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) VALUES (1, 1, '0205', '0999');\n"
        "INSERT INTO LI_NOTAS (ID, COD_EMP_NTS, COD_CNTP_NTS, COD_CNTT_NTS) VALUES (2, 1, '0100', '0300');\n"
        "INSERT INTO CM_TERRENOS (ID, COD_EMP_TCM, COD_CNT_TCM, COD_CNTR_TCM) VALUES (1, 1, '0999', '0205');\n"
        "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP, CODCNTPREF_EMP) VALUES (1, 'PREFEITURA', '0999');\n"
        "SET GENERATOR GEN_GR_CONTRIBUINTES TO 999;\n")
        .arg(group, secondGroup);

// A reference of the installation, with the code it held at the start.
struct Reference {
    const char* table;
    const char* column;
    const char* key;
    const char* code;
};
const Reference references[] = {
    {"AG_AGENDAPGTO", "COD_CNT_APG", "ID = 1", "0100"}, {"AG_AGENDAPGTO", "COD_CNT_APG", "ID = 2", "0205"},
    {"AG_AGENDAPGTO", "COD_CNT_APG", "ID = 3", "0999"}, {"AG_AGENDAPGTO", "COD_CNT_APG", "ID = 4", "0300"},
    {"AG_AGENDAPGTO", "COD_CNT_APG", "ID = 5", "0998"}, {"LI_NOTAS", "COD_CNTP_NTS", "ID = 1", "0205"},
    {"LI_NOTAS", "COD_CNTT_NTS", "ID = 1", "0999"},     {"LI_NOTAS", "COD_CNTP_NTS", "ID = 2", "0100"},
    {"LI_NOTAS", "COD_CNTT_NTS", "ID = 2", "0300"},     {"CM_TERRENOS", "COD_CNT_TCM", "ID = 1", "0999"},
    {"CM_TERRENOS", "COD_CNTR_TCM", "ID = 1", "0205"},  {"GR_CAD_EMPRESA", "CODCNTPREF_EMP", "COD_EMP = 1", "0999"},
};

QString describe(const Reference& r, const QString& code) {
    return QStringLiteral("%1.%2 (%3) = %4").arg(r.table, r.column, r.key, code);
}

// Each reference as it is now, read through a fresh connection.
QStringList referencesNow(const ScratchDatabase& db) {
    QStringList now;
    for (const Reference& r : references) {
        const QStringList value =
            db.queryColumn(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(r.column, r.table, r.key));
        now << describe(r, value.value(0, QStringLiteral("<missing row>")));
    }
    return now;
}

// Each reference as it should be once the merged codes point at those they were merged into.
QStringList referencesMoved(const std::map<QString, QString>& moved) {
    QStringList expected;
    for (const Reference& r : references) {
        const auto to = moved.find(QString::fromLatin1(r.code));
        expected << describe(r, to == moved.end() ? QString::fromLatin1(r.code) : to->second);
    }
    return expected;
}

// Every code held in any column that the merge knows to refer to a taxpayer, that names no taxpayer
// of company 1: none may be left, whatever the two workstations did.
QStringList danglingReferences(const ScratchDatabase& db) {
    auto connection = db.connect();
    if (!connection)
        return {QStringLiteral("<no connection>")};
    std::set<std::pair<QString, QString>> columns;
    for (const RepointRow& row : repointRows())
        columns.insert({QString::fromLatin1(row.table), QString::fromLatin1(row.column)});
    QStringList dangling;
    for (const auto& [table, column] : columns) {
        const db::RowSet rows = connection->select(
            QStringLiteral("SELECT T.%2 FROM %1 T WHERE T.%2 IS NOT NULL AND NOT EXISTS (SELECT 1 FROM "
                           "GR_CONTRIBUINTES C WHERE C.COD_EMP_CNT = 1 AND C.COD_CNT = T.%2)")
                .arg(table, column));
        for (qsizetype i = 0; i < rows.rowCount(); ++i)
            dangling << table + u'.' + column + QStringLiteral(" = ") + rows.value(i, 0);
    }
    return dangling;
}

// The company-1 taxpayers that carry a CPF/CNPJ value now.
QStringList taxpayersOf(const ScratchDatabase& db, const QString& cnpj) {
    return db.queryColumn(
        QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES WHERE COD_EMP_CNT = 1 AND CNPJ_CNT = '%1' ORDER BY 1")
            .arg(cnpj));
}

QString generatorValue(const ScratchDatabase& db) {
    return db.queryColumn(QStringLiteral("SELECT GEN_ID(GEN_GR_CONTRIBUINTES, 0) FROM RDB$DATABASE")).value(0);
}

QString highestCode(const ScratchDatabase& db) {
    return db.queryColumn(maxCodeSql()).value(0);
}

QString failure(const QString& message) {
    return QStringLiteral("Erro na Geração.") + QChar(13) + QStringLiteral("Erro: ") + message;
}

const QString changedElsewhere = failure(QStringLiteral(
    "Contribuintes alterados em outra estação desde que as listas foram carregadas: nenhuma alteração foi feita."));
const QString done = QStringLiteral("Fim do Processo.");
// What a workstation's commit says when the test makes it fail, so that its run rolls back.
const QString commitRefused = QStringLiteral("Confirmação recusada pelo teste");

// How long a workstation keeps its transaction once the other is waiting on it.
constexpr int holdMs = 600;
// No wait of the test lasts longer than this.
constexpr auto patience = std::chrono::seconds(60);

// Waits until the condition holds, at most `patience`.
template <class Condition> bool waitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A door that one thread waits at until another opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, patience, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

// The boxes of a merge run that has no window.
class RecordingView : public MergeView {
public:
    QStringList boxes;
    std::atomic<int> boxCount{0};
    void showLog() override {}
    void clearLog() override {}
    void appendLog(const QString&) override {}
    void setGaugeVisible(bool) override {}
    void setGaugeMaximum(int) override {}
    void setGaugePosition(int) override {}
    void setButtonEnabled(bool) override {}
    void showWait(const QString&) override {}
    // Answered as the real box's default: "Não".
    bool question(const QString& text) override {
        record(text);
        return false;
    }
    void information(const QString& text) override { record(text); }
    void error(const QString& text) override { record(text); }

private:
    void record(const QString& text) {
        boxes << text;
        ++boxCount;
    }
};

// Another workstation on the same database, on a connection and a thread of its own.
//   Program: this program's merge run, with its lists loaded on one group and one principal when
//            the workstation is made (as its operator looked at them), run when started.
//   Script:  a merge written by hand: the statements of the program's run without its locking
//            read, then the generator at the highest code it sees.
// Either may stop before its commit until released, and may end with a rollback instead.
class OtherWorkstation {
public:
    enum class Kind { Program, Script };

    OtherWorkstation(const ScratchDatabase& db, Kind kind, const QString& cnpj, const QString& principal,
                     const QStringList& duplicates)
        : m_kind(kind), m_connection(db.connect()) {
        if (!m_connection)
            return;
        m_connection->setStatementObserver([this](const QString& sql) {
            if (sql == lockGroupSql(m_cnpj))
                lockSent = true;
            ++sent;
        });
        m_connection->setCommitObserver([this] {
            reachedCommit = true;
            if (holdAtCommit && !release.wait())
                throw Error(QStringLiteral("nobody released the workstation"));
            if (!commits)
                throw Error(commitRefused);
        });
        m_cnpj = cnpj;
        for (const QString& duplicate : duplicates)
            m_statements += mergeStatements(principal, duplicate);
        if (kind == Kind::Program) {
            m_browser = std::make_unique<DuplicateBrowser>(*m_connection);
            m_browser->openGroups();
            List& groups = m_browser->cds1();
            for (int i = 0; i < groups.recordCount() && groups.fieldAsText(QStringLiteral("NOME")) != cnpj;)
                groups.moveTo(++i);
            List& principals = m_browser->cds2();
            for (int i = 0;
                 i < principals.recordCount() && principals.fieldAsText(QStringLiteral("COD_CNT")) != principal;)
                principals.moveTo(++i);
            ready = groups.fieldAsText(QStringLiteral("NOME")) == cnpj &&
                    principals.fieldAsText(QStringLiteral("COD_CNT")) == principal;
        } else {
            ready = true;
        }
    }
    ~OtherWorkstation() {
        release.open();
        if (!m_thread.joinable())
            return;
        // After a failed check the run may still wait on a lock that is never released: the server
        // cancels the wait.
        if (!waitFor([this] { return finished.load(); }))
            m_connection->interrupt();
        m_thread.join();
    }

    void start() {
        sent = 0; // what loading the lists sent is not the run's
        m_thread = std::thread([this] {
            if (m_kind == Kind::Program) {
                db::Query qrx(*m_connection);
                MergeRun(*m_connection, qrx, *m_browser, view).run();
            } else {
                runScript();
            }
            finished = true;
        });
    }
    // Waits for the workstation to end; false when it did not end in time.
    bool join() {
        if (!waitFor([this] { return finished.load(); }))
            return false;
        m_thread.join();
        return true;
    }

    // Set before start().
    bool holdAtCommit = false;
    bool commits = true;
    Gate release;

    bool ready = false;
    std::atomic<int> sent{0};
    std::atomic<bool> lockSent{false};
    std::atomic<bool> reachedCommit{false};
    std::atomic<bool> finished{false};
    RecordingView view;                   // Program
    std::optional<Error> scriptError;     // Script: the statement that failed, then rolled back
    std::atomic<int> scriptStatement{-1}; // Script: the statement being sent

private:
    void runScript() {
        scriptError = errorOf([&] {
            m_connection->startTransaction();
            for (int i = 0; i < m_statements.size(); ++i) {
                scriptStatement = i;
                m_connection->execute(m_statements[i]);
            }
            const QString highest = m_connection->select(maxCodeSql()).value(0, 0);
            m_connection->execute(generatorStatement(highest));
            m_connection->commit();
        });
        if (scriptError)
            m_connection->rollback();
    }

    Kind m_kind;
    QString m_cnpj;
    QStringList m_statements;
    std::unique_ptr<db::Connection> m_connection;
    std::unique_ptr<DuplicateBrowser> m_browser;
    std::thread m_thread;
};

using Kind = OtherWorkstation::Kind;

// When another client's change is committed, as seen from the window's run.
enum class When { BeforeClick, WhileWaiting, AfterRun };
// The order in which two runs on different groups end.
enum class Order { OneAfterTheOther, OtherCommitsLast, WindowCommitsLast };

// A script of another client that changes the database by hand, in one transaction of its own,
// committed or rolled back when the test says.
class OtherClient {
public:
    OtherClient(const ScratchDatabase& db, const QStringList& statements) : m_connection(db.connect()) {
        if (!m_connection)
            return;
        error = errorOf([&] {
            m_connection->startTransaction();
            for (const QString& sql : statements)
                m_connection->execute(sql);
        });
    }
    bool ok() const { return m_connection && !error; }
    std::optional<Error> commit() {
        return errorOf([&] { m_connection->commit(); });
    }

    std::optional<Error> error;

private:
    std::unique_ptr<db::Connection> m_connection;
};

} // namespace

class TestWorkstations : public QObject {
    Q_OBJECT

    // What both runs of a test leave, read through fresh connections: at least one taxpayer of the
    // group and no reference to a taxpayer that does not exist.
    static void checkNothingLost(const ScratchDatabase& db) {
        QVERIFY(!taxpayersOf(db, group).isEmpty());
        QCOMPARE(danglingReferences(db), QStringList());
        // The generator never stays below a code in use, which it would issue again.
        QVERIFY2(generatorValue(db).toInt() >= highestCode(db).toInt(),
                 qPrintable(generatorValue(db) + QStringLiteral(" < ") + highestCode(db)));
    }

    // The window's run has ended: one box, the button back, the transaction ended, the lists
    // reloaded.
    static void checkWindowEnded(ShownWindow& w, const QString& box) {
        QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
        QCOMPARE(w.boxes().messages()[0].text, box);
        QVERIFY(button(*w, "btnProcessa")->isEnabled());
        QVERIFY(!w->Conexao().inTransaction());
    }

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    void oppositeRuns_data() {
        QTest::addColumn<bool>("windowFirst");  // the window locks the group first; else the other workstation
        QTest::addColumn<int>("other");         // Kind
        QTest::addColumn<bool>("firstCommits"); // the one that holds the group commits; else it rolls back

        for (const bool windowFirst : {false, true}) {
            for (const Kind other : {Kind::Program, Kind::Script}) {
                for (const bool commits : {true, false}) {
                    QTest::addRow("%s first, other workstation %s, %s", windowFirst ? "window" : "other workstation",
                                  other == Kind::Program ? "runs this program" : "runs a script",
                                  commits ? "first commits" : "first rolls back")
                        << windowFirst << int(other) << commits;
                }
            }
        }
    }
    // The window merges 0205 and 0999 into 0100 while the other workstation merges 0100 and 0999 into
    // 0205. The one that comes second waits for the first: this program's run waits at its first
    // read, which locks the group's taxpayers, and is refused when the first has committed; a script
    // waits at its delete of a taxpayer the window holds, and fails with the server's conflict
    // error. When the first rolls back, the second goes on and merges.
    void oppositeRuns() {
        QFETCH(bool, windowFirst);
        QFETCH(int, other);
        QFETCH(bool, firstCommits);
        const Kind kind = Kind(other);
        ScratchDatabase db;
        QVERIFY(db.install(installation));

        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, group));
        QCOMPARE(w->browser().cds2().fieldAsText(QStringLiteral("COD_CNT")), QStringLiteral("0100"));
        OtherWorkstation b(db, kind, group, QStringLiteral("0205"), {QStringLiteral("0100"), QStringLiteral("0999")});
        QVERIFY(b.ready);
        // The window's statements, counted as each goes out; the first is its locking read.
        std::atomic<int> windowSent{0};
        const bool windowCommits = !windowFirst || firstCommits;
        if (!windowCommits)
            w.setBeforeCommit([] { throw Error(commitRefused); });

        // What the one that came second had done when the first ended.
        QString windowFirstStatement;
        int secondSentWhenFirstEnded = -1;
        int secondBoxesWhenFirstEnded = -1;
        std::thread releaser;
        // Whatever the hooks below reach lives as long as the run that calls them.
        bool started = false;
        auto whenWindowEnds = [&] {
            secondSentWhenFirstEnded = b.sent.load();
            secondBoxesWhenFirstEnded = b.view.boxCount.load();
        };
        if (windowFirst) {
            // The window holds the group when it sends its first merge statement: the other
            // workstation starts now and must stand still until the window's transaction ends.
            w.setBeforeStatement([&](const QString&) {
                if (++windowSent != 2 || started)
                    return;
                started = true;
                b.start();
                if (kind == Kind::Program)
                    QVERIFY(waitFor([&] { return b.lockSent.load(); }));
                else // its delete of the window's principal, the last of its first member
                    QVERIFY(waitFor([&] { return b.scriptStatement.load() == 97; }));
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            });
            if (windowCommits)
                w.setBeforeCommit(whenWindowEnds);
            else
                w.boxes().setOnShow([&](const MessageRecord&) { whenWindowEnds(); });
        } else {
            // The other workstation merges and stops before its commit, holding the group.
            b.holdAtCommit = true;
            b.commits = firstCommits;
            b.start();
            QVERIFY(waitFor([&] { return b.reachedCommit.load(); }));
            w.setBeforeStatement([&](const QString& sql) {
                if (++windowSent != 1)
                    return;
                windowFirstStatement = sql;
                releaser = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                    secondSentWhenFirstEnded = windowSent.load();
                    secondBoxesWhenFirstEnded = int(w.boxes().messages().size());
                    b.release.open();
                });
            });
        }

        QElapsedTimer clock;
        clock.start();
        button(*w, "btnProcessa")->click();
        const qint64 elapsed = clock.elapsed();
        if (releaser.joinable())
            releaser.join();
        QVERIFY(b.join());
        QVERIFY(elapsed >= holdMs);

        // The second stood still until the first ended: this program at its locking read, a script
        // at its delete.
        if (windowFirst) {
            QCOMPARE(secondSentWhenFirstEnded, kind == Kind::Program ? 1 : 98);
            QCOMPARE(secondBoxesWhenFirstEnded, 0);
        } else {
            QCOMPARE(windowFirstStatement, lockGroupSql(group));
            QCOMPARE(secondSentWhenFirstEnded, 1);
            QCOMPARE(secondBoxesWhenFirstEnded, 0);
        }

        // Who merged the group, and what each operator was shown.
        const bool windowMerged = windowFirst ? firstCommits : !firstCommits;
        const QString windowBox = windowMerged ? done : (windowFirst ? failure(commitRefused) : changedElsewhere);
        checkWindowEnded(w, windowBox);
        if (kind == Kind::Program) {
            QString otherBox = !windowFirst && !firstCommits ? failure(commitRefused) : done;
            if (windowFirst && firstCommits)
                otherBox = changedElsewhere;
            QCOMPARE(b.view.boxes, QStringList{otherBox});
        } else if (windowFirst && firstCommits) {
            // The script's delete met the window's lock, and the window committed: the server's
            // conflict error, and the script rolled back.
            QVERIFY(b.scriptError);
            QCOMPARE(b.scriptError->sqlState(), QStringLiteral("40001"));
            QVERIFY2(b.scriptError->message().contains(QLatin1String("update conflicts with concurrent update")),
                     qPrintable(b.scriptError->message()));
            QCOMPARE(b.scriptStatement.load(), 97);
        } else if (!windowFirst && !firstCommits) {
            QVERIFY(b.scriptError);
            QCOMPARE(b.scriptError->message(), commitRefused);
        } else {
            QVERIFY2(!b.scriptError, b.scriptError ? qPrintable(b.scriptError->message()) : "");
        }

        // Exactly one of the two merged the group, in full.
        const QString survivor = windowMerged ? QStringLiteral("0100") : QStringLiteral("0205");
        QCOMPARE(taxpayersOf(db, group), QStringList{survivor});
        const std::map<QString, QString> moved = windowMerged
                                                     ? std::map<QString, QString>{{"0205", "0100"}, {"0999", "0100"}}
                                                     : std::map<QString, QString>{{"0100", "0205"}, {"0999", "0205"}};
        QCOMPARE(referencesNow(db), referencesMoved(moved));
        QCOMPARE(generatorValue(db), QStringLiteral("998"));
        checkNothingLost(db);
        // The window's lists were reloaded: the group is gone from them once merged. (A window that
        // rolled back reloads while the other workstation is still merging.)
        if (!windowFirst || firstCommits)
            QVERIFY(!gridColumn(grid(*w, "DBGrid1"), 0).contains(group));
        QVERIFY(sairEndsTheProgram(*w));
    }

    void listsNoLongerTrue_data() {
        QTest::addColumn<QStringList>("change"); // another client's statements, in one transaction
        QTest::addColumn<int>("when");           // When: when that transaction commits
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("thenMerges");   // after a refusal the operator merges the reloaded group
        QTest::addColumn<QStringList>("left");  // the group's taxpayers at the end
        QTest::addColumn<QStringList>("moved"); // "from>to": where the references of a code end

        const QString p = QStringLiteral("0100");
        const QString b = QStringLiteral("0205");
        const QString c = QStringLiteral("0999");
        const QStringList otherMerge = mergeStatements(b, p) + mergeStatements(b, c) +
                                       QStringList{QStringLiteral("SET GENERATOR GEN_GR_CONTRIBUINTES TO 998")};
        const QString newCnpj = QStringLiteral(
            "UPDATE GR_CONTRIBUINTES SET CNPJ_CNT = '33.333.333/0001-33' WHERE COD_EMP_CNT = 1 AND COD_CNT = '%1'");
        const QStringList added{
            QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) "
                           "VALUES (1, '0500', '%1', 'ZECA')")
                .arg(group),
            QStringLiteral("INSERT INTO AG_AGENDAPGTO (ID, COD_EMP_APG, COD_CNT_APG) VALUES (6, 1, '0500')")};
        const QStringList renamed{
            QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'CARLA SOUZA' WHERE COD_EMP_CNT = 1 AND COD_CNT = "
                           "'0999'")};

        QTest::newRow("the other workstation merged the group into 0205, before the click")
            << otherMerge << int(When::BeforeClick) << true << false << QStringList{b}
            << QStringList{"0100>0205", "0999>0205"};
        QTest::newRow("principal merged into 0205 elsewhere, while the run waits")
            << mergeStatements(b, p) << int(When::WhileWaiting) << true << true << QStringList{b}
            << QStringList{"0100>0205", "0999>0205"};
        QTest::newRow("member merged into 0205 elsewhere, before the click")
            << mergeStatements(b, c) << int(When::BeforeClick) << true << true << QStringList{p}
            << QStringList{"0205>0100", "0999>0100"};
        QTest::newRow("member merged into 0205 elsewhere, while the run waits")
            << mergeStatements(b, c) << int(When::WhileWaiting) << true << true << QStringList{p}
            << QStringList{"0205>0100", "0999>0100"};
        QTest::newRow("member given another CPF/CNPJ elsewhere, before the click")
            << QStringList{newCnpj.arg(c)} << int(When::BeforeClick) << true << true << QStringList{p}
            << QStringList{"0205>0100"};
        // The server returns the row as the other left it, without testing the CPF/CNPJ again.
        QTest::newRow("member given another CPF/CNPJ elsewhere, while the run waits")
            << QStringList{newCnpj.arg(c)} << int(When::WhileWaiting) << true << true << QStringList{p}
            << QStringList{"0205>0100"};
        QTest::newRow("principal given another CPF/CNPJ elsewhere, while the run waits")
            << QStringList{newCnpj.arg(p)} << int(When::WhileWaiting) << true << true << QStringList{b}
            << QStringList{"0999>0205"};
        // A taxpayer the lists never showed is not merged, and stays with its references.
        QTest::newRow("member added elsewhere, before the click")
            << added << int(When::BeforeClick) << false << false << QStringList{p, "0500"}
            << QStringList{"0205>0100", "0999>0100"};
        QTest::newRow("member added elsewhere, committed after the run")
            << added << int(When::AfterRun) << false << false << QStringList{p, "0500"}
            << QStringList{"0205>0100", "0999>0100"};
        // What the lists showed still holds: the run waits, then merges.
        QTest::newRow("member renamed elsewhere, while the run waits")
            << renamed << int(When::WhileWaiting) << false << false << QStringList{p}
            << QStringList{"0205>0100", "0999>0100"};
    }
    // The window's lists were loaded; then another client changes the group's taxpayers and
    // commits, before the click or while the run waits for it. When the lists no longer hold, the
    // run sends nothing after its locking read and says why; the reloaded lists show the group as
    // it now is, and merging it then works.
    void listsNoLongerTrue() {
        QFETCH(QStringList, change);
        QFETCH(int, when);
        QFETCH(bool, refused);
        QFETCH(bool, thenMerges);
        QFETCH(QStringList, left);
        QFETCH(QStringList, moved);
        ScratchDatabase db;
        QVERIFY(db.install(installation));
        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, group));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 0), (QStringList{"0100", "0205", "0999"}));

        OtherClient other(db, change);
        QVERIFY2(other.ok(), other.error ? qPrintable(other.error->message()) : "");
        if (when == int(When::BeforeClick))
            QVERIFY(!other.commit());
        std::atomic<int> windowSent{0};
        int sentWhenCommitted = -1;
        std::optional<Error> commitError;
        std::thread committer;
        w.setBeforeStatement([&](const QString&) {
            if (++windowSent != 1 || when != int(When::WhileWaiting))
                return;
            committer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                sentWhenCommitted = windowSent.load();
                commitError = other.commit();
            });
        });
        // A refused run has let the group go before its box waits for the operator.
        bool inTransactionAtBox = true;
        w.boxes().setOnShow([&](const MessageRecord&) { inTransactionAtBox = w->Conexao().inTransaction(); });
        const qsizetype sentBefore = w.sent().size();
        QElapsedTimer clock;
        clock.start();
        button(*w, "btnProcessa")->click();
        const qint64 elapsed = clock.elapsed();
        if (committer.joinable())
            committer.join();
        QVERIFY(!commitError);
        if (when == int(When::WhileWaiting)) {
            // The run stood still at its locking read until the other client committed.
            QCOMPARE(sentWhenCommitted, 1);
            QVERIFY(elapsed >= holdMs);
        }
        if (when == int(When::AfterRun))
            QVERIFY(!other.commit());

        checkWindowEnded(w, refused ? changedElsewhere : done);
        QVERIFY(!inTransactionAtBox);
        if (refused) {
            // Its locking read (and the question for other companies, as the group lacks somebody
            // the lists showed), then the reload of the lists: nothing logged, nothing written.
            const QStringList sent = w.sent().mid(sentBefore);
            QCOMPARE(sent.mid(0, 3),
                     (QStringList{lockGroupSql(group), otherCompanyCodesSql(group), DuplicateBrowser::groupSql()}));
            for (const QString& sql : sent)
                QVERIFY2(sql.startsWith(QLatin1String("SELECT ")), qPrintable(sql));
            QVERIFY(uc::test::logLines(*w).isEmpty());
            // The reloaded lists show the group as it now is (or no longer).
            const QStringList now = taxpayersOf(db, group);
            QCOMPARE(gridColumn(grid(*w, "DBGrid1"), 0).contains(group), now.size() >= 2);
            if (now.size() >= 2) {
                QVERIFY(selectGroup(*w, group));
                QStringList shown = gridColumn(grid(*w, "DBGrid2"), 0);
                shown.sort();
                QCOMPARE(shown, now);
            }
            if (thenMerges) {
                w.boxes().clear();
                button(*w, "btnProcessa")->click();
                checkWindowEnded(w, done);
            }
        }

        QCOMPARE(taxpayersOf(db, group), left);
        std::map<QString, QString> to;
        for (const QString& pair : moved)
            to[pair.section(u'>', 0, 0)] = pair.section(u'>', 1, 1);
        QCOMPARE(referencesNow(db), referencesMoved(to));
        checkNothingLost(db);
        QVERIFY(sairEndsTheProgram(*w));
    }

    // With punctuation set aside the group is every taxpayer of the document, whatever its form:
    // 0205 is written bare, the others masked. Another client changes the group and commits while
    // the window's run waits at its locking read. A member given another form of the same document
    // is still of the group, and merged; given another document, or merged the other way round, the
    // run is refused as it is with the choice off. Nobody's CPF/CNPJ is rewritten by the run.
    void punctuationSetAside_data() {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QStringList>("left");  // the group's taxpayers at the end, every form
        QTest::addColumn<QStringList>("moved"); // "from>to": where the references of a code end
        const QString p = QStringLiteral("0100");
        const QString b = QStringLiteral("0205");
        const QString c = QStringLiteral("0999");
        const QString setCnpj =
            QStringLiteral("UPDATE GR_CONTRIBUINTES SET CNPJ_CNT = '%1' WHERE COD_EMP_CNT = 1 AND COD_CNT = '%2'");
        QTest::newRow("nothing changed") << QStringList{} << false << QStringList{p}
                                         << QStringList{"0205>0100", "0999>0100"};
        QTest::newRow("member given another form of the document")
            << QStringList{setCnpj.arg(QStringLiteral(" 11111111/000191"), c)} << false << QStringList{p}
            << QStringList{"0205>0100", "0999>0100"};
        QTest::newRow("member given another document")
            << QStringList{setCnpj.arg(QStringLiteral("33.333.333/0001-33"), c)} << true << QStringList{p, b}
            << QStringList{};
        QTest::newRow("group merged into 0205") << mergeStatements(b, p) + mergeStatements(b, c) << true
                                                << QStringList{b} << QStringList{"0100>0205", "0999>0205"};
    }
    void punctuationSetAside() {
        QFETCH(QStringList, change);
        QFETCH(bool, refused);
        QFETCH(QStringList, left);
        QFETCH(QStringList, moved);
        ScratchDatabase db;
        QVERIFY(db.install(installation));
        QVERIFY(db.runSql(QStringLiteral(
            "UPDATE GR_CONTRIBUINTES SET CNPJ_CNT = '11111111000191' WHERE COD_EMP_CNT = 1 AND COD_CNT = '0205';")));
        auto formsOf = [&db] {
            return db.queryColumn(QStringLiteral("SELECT COD_CNT || '=' || CNPJ_CNT FROM GR_CONTRIBUINTES ORDER BY 1"));
        };
        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        button(*w, "chkIgnoraPontuacao")->click();
        QVERIFY(selectGroup(*w, group));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 0), (QStringList{"0100", "0205", "0999"}));
        QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 1), (QStringList{group, "11111111000191", group}));

        OtherClient other(db, change);
        QVERIFY2(other.ok(), other.error ? qPrintable(other.error->message()) : "");
        const QStringList formsBefore = formsOf();
        std::atomic<int> windowSent{0};
        std::optional<Error> commitError;
        std::thread committer;
        w.setBeforeStatement([&](const QString&) {
            if (++windowSent != 1)
                return;
            committer = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
                commitError = other.commit();
            });
        });
        button(*w, "btnProcessa")->click();
        if (committer.joinable())
            committer.join();
        QVERIFY(!commitError);
        checkWindowEnded(w, refused ? changedElsewhere : done);

        QStringList now;
        for (const QString& cnpj : {group, QStringLiteral("11111111000191"), QStringLiteral(" 11111111/000191")})
            now += taxpayersOf(db, cnpj);
        now.sort();
        QCOMPARE(now, left);
        std::map<QString, QString> to;
        for (const QString& pair : moved)
            to[pair.section(u'>', 0, 0)] = pair.section(u'>', 1, 1);
        QCOMPARE(referencesNow(db), referencesMoved(to));
        QCOMPARE(danglingReferences(db), QStringList());
        // The taxpayers left keep the CPF/CNPJ they had when the run committed, as stored.
        if (!refused) {
            QStringList kept;
            for (const QString& row : formsBefore) {
                if (!to.count(row.section(u'=', 0, 0)))
                    kept << row;
            }
            QCOMPARE(formsOf(), kept);
        }
        QVERIFY(sairEndsTheProgram(*w));
    }

    void generatorAfterTwoRuns_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("generator");
        // Codes left: 0100, 0300 and 0400. A run that commits while the other has merged and not
        // committed yet still sees the other's merged taxpayers and sets the generator from them:
        // the generator ends above the highest code in use, never below it.
        QTest::newRow("one after the other") << int(Order::OneAfterTheOther) << "400";
        QTest::newRow("other workstation commits last") << int(Order::OtherCommitsLast) << "999";
        QTest::newRow("window commits last") << int(Order::WindowCommitsLast) << "998";
    }
    // The window merges its group while the other workstation merges another one: the two runs
    // share no taxpayer, both complete, and each re-syncs the generator.
    void generatorAfterTwoRuns() {
        QFETCH(int, order);
        QFETCH(QString, generator);
        ScratchDatabase db;
        QVERIFY(db.install(installation));
        ShownWindow w(db.folder());
        QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
        QVERIFY(selectGroup(*w, group));
        OtherWorkstation b(db, Kind::Program, secondGroup, QStringLiteral("0400"), {QStringLiteral("0998")});
        QVERIFY(b.ready);

        if (order == int(Order::OneAfterTheOther)) {
            b.start();
            QVERIFY(b.join());
        } else if (order == int(Order::OtherCommitsLast)) {
            b.holdAtCommit = true;
            b.start();
            QVERIFY(waitFor([&] { return b.reachedCommit.load(); }));
        } else {
            // The window has read the highest code and is about to set the generator: the other
            // workstation's whole run happens now.
            w.setBeforeStatement([&](const QString& sql) {
                if (!sql.startsWith(QLatin1String("SET GENERATOR")))
                    return;
                b.start();
                QVERIFY(b.join());
            });
        }
        button(*w, "btnProcessa")->click();
        if (order == int(Order::OtherCommitsLast)) {
            b.release.open();
            QVERIFY(b.join());
        }

        checkWindowEnded(w, done);
        QCOMPARE(b.view.boxes, QStringList{done});
        QCOMPARE(taxpayersOf(db, group), QStringList{"0100"});
        QCOMPARE(taxpayersOf(db, secondGroup), QStringList{"0400"});
        QCOMPARE(referencesNow(db), referencesMoved({{"0205", "0100"}, {"0999", "0100"}, {"0998", "0400"}}));
        QCOMPARE(highestCode(db), QStringLiteral("400"));
        QCOMPARE(generatorValue(db), generator);
        checkNothingLost(db);
        QVERIFY(sairEndsTheProgram(*w));
    }
};

QTEST_MAIN(TestWorkstations)
#include "tst_workstations.moc"
