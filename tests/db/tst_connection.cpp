/*
 * Exercises the Firebird connection layer against a scratch database built in initTestCase and
 * released in cleanupTestCase; each slot opens its own connections through that database's
 * configure or connect. Most slots wrap a call in errorOf and then check the returned Error's
 * message, SQL state, GDS codes, kind and location, so a failure is tested as data rather than
 * caught. The Counted helper counts before-connect hook runs and records each statement the
 * observer hears, which shows whether anything reached the server and when a connection reopened.
 * Writing tests share GR_CONTRIBUINTES, so each uses its own codes such as T1, A1 or SR1 and reads
 * them back through count.
 */
#include "ErrorOf.h"
#include "ScratchDatabase.h"
#include "ServerControl.h"
#include "common/Error.h"
#include "db/ClientLibrary.h"
#include "db/Connection.h"
#include "db/Handles.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <ibase.h> // the client's error codes, isc_...
#include <memory>
#include <optional>
#include <thread>

using uc::Error;
using uc::db::ClientLibrary;
using uc::db::Connection;
using uc::test::errorOf;
using uc::test::ScratchDatabase;

// QTest runs initTestCase first, then each private slot in declaration order, then
// cleanupTestCase; a slot with a matching _data function runs once per row that function adds.
class TestConnection : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchDatabase> m_db;

    // A configured connection that is still closed, counting its openings.
    struct Counted {
        // Left closed by the constructor; configure supplies the parameters, and the first
        // statement or transaction opens it.
        Connection connection;
        // Raised by the before-connect hook on each opening, so it equals the number of attaches
        // the connection has made.
        int hooks = 0;
        // Every SQL text the observer received, in order; an empty list shows that no statement
        // reached the point where the observer is called.
        QStringList heard;
        // Both lambdas capture this, so a Counted has to stay where it was built; a moved or
        // copied one would leave the hooks writing into the old object. Every test keeps it as a
        // local.
        explicit Counted(const ScratchDatabase& db) {
            db.configure(connection);
            connection.setBeforeConnect([this] { ++hooks; });
            connection.setStatementObserver([this](const QString& sql) { heard << sql; });
        }
    };

    // Runs through m_db's own path rather than a test's connection, so it shows only what other
    // connections can see: an uncommitted T1 reads "0". QStringList::value gives an empty string
    // if no row came back.
    QString count(const QString& code) const {
        const QStringList v =
            m_db->queryColumn(QStringLiteral("SELECT COUNT(*) FROM GR_CONTRIBUINTES WHERE COD_CNT = '%1'").arg(code));
        return v.value(0);
    }

private slots:
    // TIPOS row 1 holds one value of each column type and row 2 only its ID, leaving every other
    // column NULL; everyColumnType reads both. The COMMIT in each script makes the new table
    // usable by the INSERTs after it.
    void initTestCase() {
        m_db = std::make_unique<ScratchDatabase>();
        QVERIFY(m_db->runSql(QStringLiteral(
            "CREATE TABLE TIPOS (ID INTEGER NOT NULL PRIMARY KEY, C CHAR(10), V VARCHAR(40), N NUMERIC(9,2),\n"
            "  N4 NUMERIC(15,4), SI SMALLINT, BI BIGINT, DP DOUBLE PRECISION, D DATE, T TIME, TS TIMESTAMP,\n"
            "  TS2 TIMESTAMP, BO BOOLEAN, BT BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY);\n"
            "COMMIT;\n"
            "INSERT INTO TIPOS VALUES (1, 'ab', 'Ação é coração', 12.5, -0.0001, -7, 9223372036854775807, 1.5,\n"
            "  '2024-02-29', '09:05:07', '2024-02-29 00:00:00', '1999-12-31 23:59:59.9999', TRUE,\n"
            "  'Observação: contribuinte único', X'00FF10');\n"
            "INSERT INTO TIPOS (ID) VALUES (2);\n")));
        // Filled through a UTF-8 connection, so that it holds what Windows-1252 cannot.
        QVERIFY(m_db->runSql(QStringLiteral("CREATE TABLE U8 (ID INTEGER, V VARCHAR(10) CHARACTER SET UTF8);\n"
                                            "COMMIT;\n"
                                            "INSERT INTO U8 VALUES (1, '€uro ação');\n"
                                            "INSERT INTO U8 VALUES (2, 'Ωmega');\n"),
                             QStringLiteral("UTF8")));
    }

    // Resetting the pointer destroys the ScratchDatabase before QTest's main returns.
    void cleanupTestCase() { m_db.reset(); }

    // setParam matches names regardless of case: "DataBase" replaces the value first set as
    // "Database", keeps its second place in the list and takes the newer spelling. param looks
    // names up the same way, so "DATABASE" finds "depois", and a name never set gives an empty
    // string.
    void parameterList() {
        Connection c;
        c.setParam(QStringLiteral("DriverName"), QStringLiteral("Firebird"));
        c.setParam(QStringLiteral("Database"), QStringLiteral("antes"));
        c.setParam(QStringLiteral("RoleName"), QStringLiteral("RoleName"));
        c.setParam(QStringLiteral("DataBase"), QStringLiteral("depois"));
        c.setParam(QStringLiteral("User_Name"), QStringLiteral("SYSDBA"));
        const std::vector<std::pair<QString, QString>> expected = {
            {QStringLiteral("DriverName"), QStringLiteral("Firebird")},
            {QStringLiteral("DataBase"), QStringLiteral("depois")},
            {QStringLiteral("RoleName"), QStringLiteral("RoleName")},
            {QStringLiteral("User_Name"), QStringLiteral("SYSDBA")},
        };
        QCOMPARE(c.params(), expected);
        QCOMPARE(c.param(QStringLiteral("DATABASE")), QStringLiteral("depois"));
        QVERIFY(c.param(QStringLiteral("Password")).isEmpty());
    }

    // The expected text forms: CHAR padded to its declared 10, NUMERIC written with all its scale
    // digits (12.5 becomes "12.50"), DOUBLE with 15 decimals, dates as day/month/year, timestamps
    // without fractions and binary blobs as upper-case hex.
    void everyColumnType_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("CHAR keeps its blanks") << "C"
                                               << "ab        ";
        QTest::newRow("accented VARCHAR") << "V"
                                          << "Ação é coração";
        QTest::newRow("NUMERIC scale 2") << "N"
                                         << "12.50";
        QTest::newRow("NUMERIC scale 4") << "N4"
                                         << "-0.0001";
        QTest::newRow("SMALLINT") << "SI"
                                  << "-7";
        QTest::newRow("BIGINT") << "BI"
                                << "9223372036854775807";
        QTest::newRow("DOUBLE") << "DP"
                                << "1.500000000000000";
        QTest::newRow("DATE") << "D"
                              << "29/02/2024";
        QTest::newRow("TIME") << "T"
                              << "09:05:07";
        QTest::newRow("midnight TIMESTAMP") << "TS"
                                            << "29/02/2024 00:00:00";
        QTest::newRow("TIMESTAMP drops fractions") << "TS2"
                                                   << "31/12/1999 23:59:59";
        QTest::newRow("BOOLEAN") << "BO"
                                 << "TRUE";
        QTest::newRow("text BLOB") << "BT"
                                   << "Observação: contribuinte único";
        QTest::newRow("binary BLOB as hex") << "BB"
                                            << "00FF10";
    }
    // ORDER BY ID makes row 0 the filled row and row 1 the all-NULL one; a NULL reads as an empty
    // string, and isNull tells it apart from an empty value.
    void everyColumnType() {
        QFETCH(QString, column);
        QFETCH(QString, expected);
        auto c = m_db->connect();
        QVERIFY(c);
        const auto rows = c->select(QStringLiteral("SELECT ID, %1 FROM TIPOS ORDER BY ID").arg(column));
        QCOMPARE(rows.rowCount(), 2);
        QCOMPARE(rows.columns(), QStringList({QStringLiteral("ID"), column}));
        QVERIFY(!rows.isNull(0, 1));
        QCOMPARE(rows.value(0, 1), expected);
        QVERIFY(rows.isNull(1, 1));
        QVERIFY(rows.value(1, 1).isEmpty());
    }

    // The client gives a date as a count of days from 17 November 1858 and a time in
    // ten-thousandths of a second; the layer writes them out itself.
    void datesAcrossTheCalendar_data() {
        QTest::addColumn<QString>("literal");
        QTest::addColumn<QString>("expected");
        // The rows straddle the start of the day count: 16 November 1858 is day -1 and 17 November
        // day 0, so negative and zero counts both pass through the conversion, and 0001-01-01 is
        // the most negative count a DATE holds.
        QTest::newRow("first day") << "DATE '0001-01-01'"
                                   << "01/01/0001";
        QTest::newRow("day before the count starts") << "DATE '1858-11-16'"
                                                     << "16/11/1858";
        QTest::newRow("day the count starts") << "DATE '1858-11-17'"
                                              << "17/11/1858";
        // 1900 is divisible by 100 but not by 400, so it has no 29 February; a conversion that
        // treated every fourth year as leap would land 1 March one day off.
        QTest::newRow("1900 is no leap year") << "DATE '1900-03-01'"
                                              << "01/03/1900";
        QTest::newRow("2000 is one") << "DATE '2000-02-29'"
                                     << "29/02/2000";
        QTest::newRow("last day") << "DATE '9999-12-31'"
                                  << "31/12/9999";
        // The .9999 is dropped, not rounded; rounding would give 01/01/2024 00:00:00.
        QTest::newRow("last moment of a day") << "TIMESTAMP '2023-12-31 23:59:59.9999'"
                                              << "31/12/2023 23:59:59";
        QTest::newRow("time just after midnight") << "TIME '00:00:01'"
                                                  << "00:00:01";
    }
    // RDB$DATABASE has a single row, so value(0, 0) is the converted literal.
    void datesAcrossTheCalendar() {
        QFETCH(QString, literal);
        QFETCH(QString, expected);
        auto c = m_db->connect();
        QVERIFY(c);
        QCOMPARE(c->select(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(literal)).value(0, 0), expected);
    }

    // More columns than the first description has room for.
    void manyColumns() {
        auto c = m_db->connect();
        QVERIFY(c);
        QStringList columns;
        // Sixty aliased literals C1 to C60 with values v1 to v60; checking the last name and index
        // 59 shows that the columns past the first description's room were described again and
        // fetched, not dropped.
        for (int i = 1; i <= 60; ++i)
            columns << QStringLiteral("'v%1' AS C%1").arg(i);
        const auto rows = c->select(QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(columns.join(u',')));
        QCOMPARE(rows.columnCount(), 60);
        QCOMPARE(rows.columns().last(), QStringLiteral("C60"));
        QCOMPARE(rows.value(0, 0), QStringLiteral("v1"));
        QCOMPARE(rows.value(0, 59), QStringLiteral("v60"));
    }

    // A statement reaches the client as a C string: a NUL would end it early, and the part before
    // it would be another statement. Nothing is sent.
    void nulInAStatementIsNeverSent() {
        // Counted opens nothing until it is used, so an empty heard list and a closed connection
        // show the check ran before opening and before the observer.
        Counted c(*m_db);
        const QString sql = QStringLiteral("DELETE FROM GR_CONTRIBUINTES") + QChar(0) + QStringLiteral(" WHERE 1 = 0");
        const auto e = errorOf([&] { c.connection.execute(sql); });
        QVERIFY(e);
        // The message shows the NUL as the two characters backslash and zero, and keeps the rest
        // of the text after it.
        QCOMPARE(e->message(), QStringLiteral("O comando contém o caractere nulo e não pode ser usado: "
                                              "DELETE FROM GR_CONTRIBUINTES\\0 WHERE 1 = 0"));
        QVERIFY(c.heard.isEmpty());
        QVERIFY(!c.connection.connected());
    }

    // Names come from the description, so they are checked even with no rows. An unaliased
    // COUNT(*) is named COUNT, and a quoted alias keeps its small letters and accent.
    void columnsAreNamedByTheirAliases() {
        auto c = m_db->connect();
        QVERIFY(c);
        const auto rows = c->select(QStringLiteral(
            "SELECT CNT.CNPJ_CNT NOME, COUNT(*), 1 AS \"Minúsculo\" FROM GR_CONTRIBUINTES CNT GROUP BY CNT.CNPJ_CNT"));
        QCOMPARE(rows.columns(),
                 QStringList({QStringLiteral("NOME"), QStringLiteral("COUNT"), QStringLiteral("Minúsculo")}));
        QCOMPARE(rows.rowCount(), 0);
    }

    // The room each column's values can take, in characters: a text's declared length whatever
    // its character set, a date's, time's or timestamp's text, none for numbers and blobs.
    void declaredLengths() {
        // Traced: CHAR(10) gives 10, VARCHAR(40) 40, the UTF8 VARCHAR(10) still 10 although each
        // character may take up to four bytes, the cast 7, CNPJ_CNT 20, then 10, 8 and 19 for the
        // texts of DATE, TIME and TIMESTAMP, and 0 for NUMERIC, BIGINT, BOOLEAN and both blobs.
        // The LEFT JOIN keeps the row when no contributor has code 1.
        auto c = m_db->connect();
        QVERIFY(c);
        const auto rows = c->select(QStringLiteral(
            "SELECT T.C, T.V, U.V, CAST(T.ID AS VARCHAR(7)), C.CNPJ_CNT, T.D, T.T, T.TS, T.N, T.BI, T.BO, T.BT, T.BB"
            " FROM TIPOS T JOIN U8 U ON U.ID = T.ID LEFT JOIN GR_CONTRIBUINTES C ON C.COD_CNT = T.ID WHERE T.ID = 1"));
        QList<int> lengths;
        for (qsizetype column = 0; column < rows.columnCount(); ++column)
            lengths << rows.declaredLength(column);
        QCOMPARE(lengths, (QList<int>{10, 40, 10, 7, 20, 10, 8, 19, 0, 0, 0, 0, 0}));
        // An index one past the last column gives 0 rather than failing.
        QCOMPARE(rows.declaredLength(rows.columnCount()), 0);
    }

    // The blob grows to 7 + 32000 + 32000 + 3 = 64010 characters, far more than one
    // 32000-character piece, so the layer has to read it in several parts and join them.
    void longTextBlobIsReadWhole() {
        auto c = m_db->connect();
        QVERIFY(c);
        c->execute(QStringLiteral("INSERT INTO TIPOS (ID, BT) VALUES (3, 'início ')"));
        c->execute(QStringLiteral(
            "UPDATE TIPOS SET BT = BT || LPAD('', 32000, 'ç') || LPAD('', 32000, 'x') || 'fim' WHERE ID = 3"));
        const auto rows = c->select(QStringLiteral("SELECT BT FROM TIPOS WHERE ID = 3"));
        // The row is read before the delete, and the delete leaves TIPOS as initTestCase left it.
        c->execute(QStringLiteral("DELETE FROM TIPOS WHERE ID = 3"));
        const QString expected = QStringLiteral("início ") + QString(32000, QChar(u'ç')) + QString(32000, QChar(u'x')) +
                                 QStringLiteral("fim");
        // Comparing sizes first makes a mismatch report two lengths instead of two 64010-character
        // strings.
        QCOMPARE(rows.value(0, 0).size(), expected.size());
        QCOMPARE(rows.value(0, 0), expected);
    }

    // Row 1 holds only characters Windows-1252 can carry and comes back intact; row 2's omega has
    // no byte in that code page, so the server fails the fetch with a transliteration error and
    // SQLSTATE 22018.
    void storedValueOutsideWindows1252() {
        auto c = m_db->connect();
        QVERIFY(c);
        QCOMPARE(c->select(QStringLiteral("SELECT V FROM U8 WHERE ID = 1")).value(0, 0), QStringLiteral("€uro ação"));
        const auto e = errorOf([&] { c->select(QStringLiteral("SELECT V FROM U8 WHERE ID = 2")); });
        QVERIFY(e);
        QVERIFY(e->hasGdsCode(isc_transliteration_failed));
        QCOMPARE(e->sqlState(), QStringLiteral("22018"));
        QVERIFY2(e->message().contains(QLatin1String("Cannot transliterate")), qPrintable(e->message()));
        // The failed fetch leaves the connection usable.
        QCOMPARE(c->select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).value(0, 0), QStringLiteral("1"));
    }

    void windows1252TextCrossesBothWays() {
        auto c = m_db->connect();
        QVERIFY(c);
        // The text covers the block where Windows-1252 puts printable signs that Latin-1 leaves to
        // control codes, plus accented Portuguese letters, so a round trip through the wrong code
        // page would change it.
        const QString text = QStringLiteral("€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ áçãõéêíóôúü ÁÇÃÕ ªº°§¿");
        QCOMPARE(c->select(QStringLiteral("SELECT '%1' FROM RDB$DATABASE").arg(text)).value(0, 0), text);
        // The bytes the server received are the code page's, not UTF-8's.
        QCOMPARE(c->select(QStringLiteral("SELECT ASCII_VAL('€'), ASCII_VAL('ç'), OCTET_LENGTH('Ÿç') "
                                          "FROM RDB$DATABASE"))
                     .value(0, 0),
                 QStringLiteral("128"));
        // Traced: ASCII_VAL('€') is 128 and ASCII_VAL('ç') 231, each a single byte, and 'Ÿç' is 2
        // bytes long; in UTF-8 these would be multi-byte and the length 4.
        const auto rows =
            c->select(QStringLiteral("SELECT ASCII_VAL('€'), ASCII_VAL('ç'), OCTET_LENGTH('Ÿç') FROM RDB$DATABASE"));
        QCOMPARE(rows.value(0, 1), QStringLiteral("231"));
        QCOMPARE(rows.value(0, 2), QStringLiteral("2"));
    }

    void textOutsideWindows1252IsNeverSent_data() {
        QTest::addColumn<QString>("character");
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("named"); // as the message ends
        QTest::newRow("Polish l, select") << QStringLiteral("ł") << true << "U+0142";
        QTest::newRow("Greek omega, execute") << QStringLiteral("Ω") << false << "U+03A9";
        // The emoji is two UTF-16 units but is named as one code point, while a lone high
        // surrogate further down is named by itself.
        QTest::newRow("emoji, select") << QStringLiteral("😀") << true << "U+1F600";
        // U+0081 has no byte in Windows-1252 even though it lies in the range where the code page
        // places its extra signs.
        QTest::newRow("C1 control, execute") << QString(QChar(0x81)) << false << "U+0081";
        QTest::newRow("two, each once") << QStringLiteral("ł\u0081ł") << true << "U+0142 U+0081";
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) << false << "U+D83D";
    }
    // The check is made before anything else: no hook run, no statement heard, no attach and no
    // GDS codes, since the server never saw the text. Both the select and the execute path are
    // covered.
    void textOutsideWindows1252IsNeverSent() {
        QFETCH(QString, character);
        QFETCH(bool, select);
        QFETCH(QString, named);
        Counted c(*m_db);
        const QString sql = select ? QStringLiteral("SELECT 'a%1b' FROM RDB$DATABASE").arg(character)
                                   : QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = '%1'").arg(character);
        const auto e = errorOf([&] {
            if (select)
                c.connection.select(sql);
            else
                c.connection.execute(sql);
        });
        QVERIFY(e);
        QCOMPARE(e->message(),
                 QStringLiteral(
                     "O comando contém caracteres que não podem ser enviados ao banco de dados (Windows-1252): ") +
                     named);
        QVERIFY(e->gdsCodes().empty());
        QVERIFY(c.heard.isEmpty());
        QCOMPARE(c.hooks, 0);
        QVERIFY(!c.connection.connected());
    }

    // The observer gets the exact text, leading blank and double spaces included, and hears a
    // statement that then fails, so a log of heard statements also shows the failing one.
    void observerHearsEachStatementBeforeItRuns() {
        Counted c(*m_db);
        const QStringList texts = {
            QStringLiteral("SELECT 1 FROM RDB$DATABASE"),
            QStringLiteral(" UPDATE GR_CONTRIBUINTES SET NOME_CNT = NOME_CNT WHERE COD_EMP_CNT = 1  AND COD_CNT = 'x'"),
            QStringLiteral("SELECT * FROM NAO_EXISTE"),
        };
        c.connection.select(texts[0]);
        c.connection.execute(texts[1]);
        QVERIFY(errorOf([&] { c.connection.select(texts[2]); }));
        QCOMPARE(c.heard, texts);
    }

    // A read runs queries only: a text that begins with SELECT or WITH is one, anything else is
    // what the server says it is, and a statement that would change the database is refused
    // before it runs, also one that would return rows.
    void selectRunsQueriesOnly_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("query");
        // An UPDATE with RETURNING hands back a row yet is still refused, because it would change
        // the database.
        QTest::newRow("update") << "UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'Depois' WHERE COD_CNT = 'S1'" << false;
        QTest::newRow("update returning a column")
            << "UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'Depois' WHERE COD_CNT = 'S1' RETURNING NOME_CNT" << false;
        // Leading blanks, a CR LF and small letters do not hide the SELECT.
        QTest::newRow("select, small letters, blanks and a line first")
            << " \r\n select NOME_CNT from GR_CONTRIBUINTES where COD_CNT = 'S1'" << true;
        QTest::newRow("with")
            << "WITH T AS (SELECT NOME_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = 'S1') SELECT * FROM T" << true;
        // A text starting with a comment does not begin with SELECT or WITH, so the server's
        // statement type decides, and it reports a query.
        QTest::newRow("select after a comment")
            << "/* nome */ SELECT NOME_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = 'S1'" << true;
    }
    // Each row first re-creates S1 with 'Antes' through m_db, so no row depends on another's
    // outcome; the last check shows the name is still 'Antes' after every row, so a refused update
    // never ran. A failing QCOMPARE inside the errorOf lambda returns only from the lambda, but
    // QTest still records it.
    void selectRunsQueriesOnly() {
        QFETCH(QString, sql);
        QFETCH(bool, query);
        QVERIFY(m_db->runSql(QStringLiteral("DELETE FROM GR_CONTRIBUINTES WHERE COD_CNT = 'S1';\n"
                                            "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) "
                                            "VALUES (1, 'S1', 'Antes');")));
        auto c = m_db->connect();
        QVERIFY(c);
        const auto e = errorOf([&] {
            const auto rows = c->select(sql);
            QCOMPARE(rows.rowCount(), 1);
            QCOMPARE(rows.value(0, 0), QStringLiteral("Antes"));
        });
        QCOMPARE(bool(e), !query);
        if (e)
            QCOMPARE(e->message(), QStringLiteral("O comando não é uma consulta: não devolve linhas."));
        QCOMPARE(m_db->queryColumn(QStringLiteral("SELECT NOME_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = 'S1'")),
                 QStringList{QStringLiteral("Antes")});
    }

    void serverErrors_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<long>("gds");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown table") << "SELECT * FROM NAO_EXISTE"
                                       << "42S02" << long(isc_dsql_relation_err) << "NAO_EXISTE";
        QTest::newRow("unknown column") << "UPDATE GR_CONTRIBUINTES SET NAO_EXISTE = 1"
                                        << "42S22" << long(isc_dsql_field_err) << "NAO_EXISTE";
        QTest::newRow("conversion") << "SELECT CAST('abc' AS INTEGER) FROM RDB$DATABASE"
                                    << "22018" << long(isc_convert_error) << "conversion error";
        // The statement ends after TO, so the server rejects it while parsing, with SQLSTATE
        // 42000.
        QTest::newRow("generator set to nothing") << "SET GENERATOR GEN_GR_CONTRIBUINTES TO "
                                                  << "42000" << long(isc_dsql_error) << "Unexpected end of command";
    }
    // Texts starting with SELECT go through select and the rest through execute, since select
    // refuses statements that are not queries. A server error leaves the connection attached.
    void serverErrors() {
        QFETCH(QString, sql);
        QFETCH(QString, sqlState);
        QFETCH(long, gds);
        QFETCH(QString, text);
        auto c = m_db->connect();
        QVERIFY(c);
        const auto e = errorOf([&] {
            if (sql.startsWith(QLatin1String("SELECT")))
                c->select(sql);
            else
                c->execute(sql);
        });
        QVERIFY(e);
        QCOMPARE(e->sqlState(), sqlState);
        QVERIFY2(e->hasGdsCode(gds), qPrintable(e->message()));
        QVERIFY2(e->message().contains(text), qPrintable(e->message()));
        QVERIFY(c->connected());
    }

    // The client reports a failure in the status vector of the call; a status that did not throw
    // there would let the next call, which succeeds, clear it, and the failed call's result be used.
    void failingClientCallThrowsAtThatCall() {
        const ClientLibrary& lib = ClientLibrary::load(QString::fromLatin1(uc::test::kClientLibrary));
        uc::db::Status status(lib);
        uc::db::StatementHandle statement(lib);
        // A value-initialized handle with no attachment behind it, which makes the allocate call
        // fail with isc_bad_db_handle.
        FB_API_HANDLE noAttachment{};
        bool nextCallReached = false;
        const auto e = errorOf([&] {
            status.call(lib.api().isc_dsql_allocate_statement, &noAttachment, statement.get());
            nextCallReached = true;
        });
        QVERIFY(e);
        QVERIFY(!nextCallReached);
        QVERIFY2(e->hasGdsCode(isc_bad_db_handle), qPrintable(e->message()));
        // The statement handle stays empty because the call failed before filling it in.
        QVERIFY(!statement);
        // The same status serves the calls after it.
        auto c = m_db->connect();
        QVERIFY(c);
        QCOMPARE(c->select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).value(0, 0), QStringLiteral("1"));
        const QByteArray name = m_db->location().toLocal8Bit();
        // Database parameter buffer: a version byte, then each item as its tag, one length byte
        // and the bytes; the 6 is the length of SYSDBA, and the password's length byte works the
        // same way.
        const QByteArray dpb = QByteArray(1, char(isc_dpb_version1)) + char(isc_dpb_user_name) + char(6) + "SYSDBA" +
                               char(isc_dpb_password) + char(9) + "plumtrees";
        uc::db::AttachmentHandle attachment(lib);
        // The client API takes the lengths as short; a successful call fills attachment, so the
        // same status object serves a call after the one that threw.
        status.call(lib.api().isc_attach_database, short(name.size()), name.constData(), attachment.get(),
                    short(dpb.size()), dpb.constData());
        QVERIFY(attachment);
        // detach ends the attachment and empties the handle, so it then tests false.
        attachment.detach();
        QVERIFY(!attachment);
    }

    void attachErrors_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("missingFile");
        QTest::addColumn<QString>("sqlState");
        QTest::addColumn<long>("gds");
        // A wrong password gives SQLSTATE 28000 and isc_login; a missing file 08001 and
        // isc_io_error.
        QTest::newRow("wrong password") << "errada" << false << "28000" << long(isc_login);
        QTest::newRow("missing database file") << "plumtrees" << true << "08001" << long(isc_io_error);
    }
    // With missingFile the Database parameter points at NADA.FDB in the scratch folder, given as
    // the server sees that path, where no file exists. Either way the error is an AttachFailed
    // kind carrying the location it was asked for.
    void attachErrors() {
        QFETCH(QString, password);
        QFETCH(bool, missingFile);
        QFETCH(QString, sqlState);
        QFETCH(long, gds);
        Connection c;
        m_db->configure(c, QStringLiteral("SYSDBA"), password);
        if (missingFile)
            c.setParam(QStringLiteral("Database"),
                       m_db->server().location(uc::test::serverPath(m_db->folder()) + QStringLiteral("NADA.FDB")));
        const auto e = errorOf([&] { c.open(); });
        QVERIFY(e);
        QCOMPARE(e->sqlState(), sqlState);
        QVERIFY2(e->hasGdsCode(gds), qPrintable(e->message()));
        QVERIFY(!e->message().isEmpty());
        // Told as an attach the server refused, with the location it was asked for.
        QCOMPARE(int(e->kind()), int(Error::Kind::AttachFailed));
        QCOMPARE(e->location(), c.param(QStringLiteral("Database")));
        QVERIFY(!c.connected());
    }

    // A port where no server listens: an attach that reached no server.
    void attachOutOfReach() {
        Connection c;
        m_db->configure(c);
        // closedPort comes from the test helpers as a port with no server behind it, so the attach
        // fails as OutOfReach, and connectionLost counts that as a lost connection.
        const int closedPort = uc::test::closedPort();
        const QString location = QStringLiteral("localhost/%1:/nada.fdb").arg(closedPort);
        c.setParam(QStringLiteral("Database"), location);
        const auto e = errorOf([&] { c.open(); });
        QVERIFY(e);
        QCOMPARE(int(e->kind()), int(Error::Kind::OutOfReach));
        QCOMPARE(e->location(), location);
        QVERIFY(uc::db::connectionLost(*e));
    }

    // A lock that another connection holds longer than the transaction waits: the statement fails
    // after that time, told as a lock not granted with the seconds waited, and the transaction
    // stays, to be rolled back. Without a bound it would wait for as long as the holder holds.
    // (Firebird 3 gives the codes of an update conflict: the time waited tells them apart, and an
    // update conflict met before the bound stays one, as waitingUpdateAfterLockHolderEnds shows.)
    void lockNotGrantedInTime() {
        QVERIFY(m_db->runSql(
            QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) VALUES (1, 'LT', 'A');")));
        auto holder = m_db->connect();
        auto waiter = m_db->connect();
        QVERIFY(holder && waiter);
        holder->startTransaction();
        holder->execute(QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'B' WHERE COD_CNT = 'LT'"));
        // The argument is the lock timeout in seconds, which the error reports back through
        // seconds().
        waiter->startTransaction(2);
        QElapsedTimer waited;
        waited.start();
        const auto e = errorOf([&] {
            waiter->select(QStringLiteral("SELECT COD_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = 'LT' WITH LOCK"));
        });
        const qint64 elapsed = waited.elapsed();
        QVERIFY(e);
        QCOMPARE(int(e->kind()), int(Error::Kind::LockNotGranted));
        QCOMPARE(e->seconds(), 2);
        // The server looks at its waits once a second.
        QVERIFY2(elapsed >= 900 && elapsed < 10000, qPrintable(QString::number(elapsed)));
        // The waiter is rolled back before the holder, whose rollback then undoes the update to
        // 'B'; the LT row itself stays.
        QVERIFY(waiter->inTransaction());
        waiter->rollback();
        holder->rollback();
    }

    void waitingUpdateAfterLockHolderEnds_data() {
        QTest::addColumn<bool>("holderCommits");
        QTest::addColumn<int>("lockTimeout");
        QTest::newRow("holder commits: update conflict") << true << 0;
        QTest::newRow("holder rolls back: update goes on") << false << 0;
        QTest::newRow("holder commits within the bound: update conflict") << true << 5;
    }
    void waitingUpdateAfterLockHolderEnds() {
        QFETCH(bool, holderCommits);
        QFETCH(int, lockTimeout);
        // bool and int each become digits, so the three rows use the codes "L10", "L00" and "L15",
        // one record apiece.
        const QString code = QStringLiteral("L%1%2").arg(holderCommits).arg(lockTimeout);
        QVERIFY(m_db->runSql(
            QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, NOME_CNT) VALUES (1, '%1', 'Antes');")
                .arg(code)));
        auto holder = m_db->connect();
        auto waiter = m_db->connect();
        QVERIFY(holder && waiter);
        holder->startTransaction();
        holder->execute(
            QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'Titular' WHERE COD_CNT = '%1'").arg(code));
        // With 0 the update still waits for the holder, as the check on elapsed below shows.
        waiter->startTransaction(lockTimeout);

        constexpr int delayMs = 400;
        std::optional<Error> holderError;
        QElapsedTimer waited;
        waited.start();
        // The thread ends the holder's transaction after 400 ms while the main thread is blocked
        // in the update; holderError is written only by the thread and read only after join, which
        // orders the two.
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            holderError = errorOf([&] {
                if (holderCommits)
                    holder->commit();
                else
                    holder->rollback();
            });
        });
        const auto e = errorOf([&] {
            waiter->execute(
                QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = 'Espera' WHERE COD_CNT = '%1'").arg(code));
        });
        const qint64 elapsed = waited.elapsed();
        other.join();

        QVERIFY(!holderError);
        // Having waited at least 350 ms shows that the update blocked on the holder's lock instead
        // of failing at once.
        QVERIFY2(elapsed >= delayMs - 50, "the update did not wait for the lock");
        // A holder that commits leaves a newer version, so the waiter's update fails as an update
        // conflict with SQLSTATE 40001 and kind Other; one that rolls back lets the waiter's
        // update go on, and its commit stores 'Espera'.
        if (holderCommits) {
            QVERIFY(e);
            QCOMPARE(e->sqlState(), QStringLiteral("40001"));
            QVERIFY(e->hasGdsCode(isc_deadlock));
            QVERIFY(e->hasGdsCode(isc_update_conflict));
            QCOMPARE(int(e->kind()), int(Error::Kind::Other));
            // Only the statement failed: the transaction is still there to roll back.
            QVERIFY(waiter->inTransaction());
            waiter->rollback();
            QCOMPARE(m_db->queryColumn(
                         QStringLiteral("SELECT NOME_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = '%1'").arg(code)),
                     QStringList{QStringLiteral("Titular")});
        } else {
            QVERIFY2(!e, e ? qPrintable(e->message()) : "");
            waiter->commit();
            QCOMPARE(m_db->queryColumn(
                         QStringLiteral("SELECT NOME_CNT FROM GR_CONTRIBUINTES WHERE COD_CNT = '%1'").arg(code)),
                     QStringList{QStringLiteral("Espera")});
        }
    }

    // Rollback without a transaction does nothing and commit without one fails, and neither opens
    // the connection, as hooks still 0 shows. startTransaction opens it; a second start fails but
    // keeps the first. hooks stays 1 to the end because the connection is never closed.
    void explicitTransaction() {
        Counted c(*m_db);
        Connection& t = c.connection;
        QVERIFY(!t.inTransaction());
        QVERIFY(!errorOf([&] { t.rollback(); })); // nothing to undo
        QVERIFY(errorOf([&] { t.commit(); }));
        QCOMPARE(c.hooks, 0);

        t.startTransaction();
        QCOMPARE(c.hooks, 1);
        QVERIFY(t.connected());
        QVERIFY(t.inTransaction());
        QVERIFY(errorOf([&] { t.startTransaction(); }));
        QVERIFY(t.inTransaction());

        t.execute(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'T1')"));
        QCOMPARE(t.select(QStringLiteral("SELECT COUNT(*) FROM GR_CONTRIBUINTES WHERE COD_CNT = 'T1'")).value(0, 0),
                 QStringLiteral("1"));
        QCOMPARE(count(QStringLiteral("T1")), QStringLiteral("0")); // not committed: others do not see it
        t.rollback();
        QVERIFY(!t.inTransaction());
        QCOMPARE(count(QStringLiteral("T1")), QStringLiteral("0"));

        t.startTransaction();
        t.execute(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'T2')"));
        // The failing statement ends only itself; the commit below still makes T2 visible to other
        // connections.
        QVERIFY(errorOf([&] { t.execute(QStringLiteral("INSERT INTO NAO_EXISTE VALUES (1)")); }));
        QVERIFY(t.inTransaction()); // a failed statement keeps what came before
        t.commit();
        QVERIFY(!t.inTransaction());
        QCOMPARE(count(QStringLiteral("T2")), QStringLiteral("1"));
        QCOMPARE(c.hooks, 1);
    }

    // Without a transaction, execute commits on its own, so count through another path already
    // sees A1. The same insert repeated is expected to fail and leaves no transaction open.
    void statementWithoutTransactionCommitsItself() {
        Counted c(*m_db);
        c.connection.execute(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'A1')"));
        QVERIFY(!c.connection.inTransaction());
        QCOMPARE(count(QStringLiteral("A1")), QStringLiteral("1"));
        // A failing one leaves nothing open behind it.
        QVERIFY(errorOf([&] {
            c.connection.execute(
                QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'A1')"));
        }));
        QVERIFY(!c.connection.inTransaction());
        c.connection.close();
        QVERIFY(!c.connection.connected());
    }

    // What the server says of the transaction a read runs in: read-only flag, isolation (2: read
    // committed, newest version), lock timeout (-1: waits).
    void transactionOfARead_data() {
        QTest::addColumn<bool>("explicitTransaction");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a read outside it is read-only") << false << "1 2 -1";
        QTest::newRow("a read in the merge's transaction") << true << "0 2 -1";
    }
    // A read outside a transaction runs in the reads' read-only one; inside startTransaction it
    // runs in the explicit one, writable but with the same isolation and wait. inTransaction
    // reports only the explicit one.
    void transactionOfARead() {
        QFETCH(bool, explicitTransaction);
        QFETCH(QString, expected);
        Counted c(*m_db);
        if (explicitTransaction)
            c.connection.startTransaction();
        const auto rows = c.connection.select(
            QStringLiteral("SELECT MON$READ_ONLY, MON$ISOLATION_MODE, MON$LOCK_TIMEOUT FROM MON$TRANSACTIONS "
                           "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(QStringList({rows.value(0, 0), rows.value(0, 1), rows.value(0, 2)}).join(u' '), expected);
        QCOMPARE(c.connection.inTransaction(), explicitTransaction);
        if (explicitTransaction)
            c.connection.rollback();
    }

    // Every read outside the explicit transaction runs in the connection's one read-only,
    // read-committed transaction, kept until the connection closes: no round trip to start and end
    // one per read. Each read still sees what is committed when it runs, and the transaction holds
    // back nothing on the server (its oldest active transaction moves past it). Writes and the
    // reads of an explicit transaction never run in it.
    void readsShareOneTransaction() {
        Counted c(*m_db);
        Connection& t = c.connection;
        // "number read-only isolation"
        auto transaction = [&] {
            const auto r =
                t.select(QStringLiteral("SELECT CURRENT_TRANSACTION, MON$READ_ONLY, MON$ISOLATION_MODE "
                                        "FROM MON$TRANSACTIONS WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
            return r.value(0, 0) + u' ' + r.value(0, 1) + u' ' + r.value(0, 2);
        };
        const QString reads = transaction();
        QVERIFY2(reads.endsWith(QStringLiteral(" 1 2")), qPrintable(reads));
        QCOMPARE(transaction(), reads);
        QVERIFY(errorOf([&] { t.select(QStringLiteral("SELECT * FROM NAO_EXISTE")); }));
        // The failed read is followed by the same number, so the failure did not end the reads'
        // transaction.
        QCOMPARE(transaction(), reads); // a failed read leaves it usable
        t.execute(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'SR1')"));
        QCOMPARE(count(QStringLiteral("SR1")), QStringLiteral("1")); // committed on its own
        QVERIFY(!t.inTransaction());
        const QString sr = QStringLiteral("SELECT COUNT(*) FROM GR_CONTRIBUINTES WHERE COD_CNT STARTING WITH 'SR'");
        QCOMPARE(t.select(sr).value(0, 0), QStringLiteral("1"));
        // Another workstation commits: the next read sees it, in the same transaction.
        QVERIFY(m_db->runSql(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'SR2');")));
        QCOMPARE(t.select(sr).value(0, 0), QStringLiteral("2"));
        QCOMPARE(transaction(), reads);
        // The server's oldest active transaction is past it for everyone else.
        auto other = m_db->connect();
        QVERIFY(other);
        // A write on another attachment starts and commits a transaction of its own, so the mark
        // read next is taken after the reads' transaction began.
        other->execute(QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = NOME_CNT WHERE 1 = 0"));
        const qlonglong oldestActive =
            other->select(QStringLiteral("SELECT MON$OLDEST_ACTIVE FROM MON$DATABASE")).value(0, 0).toLongLong();
        // section(u' ', 0, 0) takes the transaction number from the front of reads.
        QVERIFY2(oldestActive > reads.section(u' ', 0, 0).toLongLong(), qPrintable(reads));

        t.startTransaction();
        QVERIFY(transaction().endsWith(QStringLiteral(" 0 2"))); // the explicit one
        t.rollback();
        QCOMPARE(transaction(), reads);

        // Closing ends it before it detaches; the next read attaches afresh, with a new one.
        t.close();
        QVERIFY(!t.connected());
        // The new attach brings a new reads' transaction with a different number.
        QVERIFY(transaction() != reads);
    }

    // The transaction for reads: on Firebird 3 it holds nothing back from the start (the server's
    // oldest interesting, active and snapshot transactions are past it while it is open). Ending it
    // ends it on the server; the next read starts another; with none, or without a connection,
    // ending does nothing.
    void endingReads() {
        ScratchDatabase db;
        auto reader = db.connect();
        QVERIFY(reader);
        // "number read-only" of the transaction a read runs in.
        auto current = [&] {
            const auto r =
                reader->select(QStringLiteral("SELECT CURRENT_TRANSACTION, MON$READ_ONLY FROM MON$TRANSACTIONS "
                                              "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION"));
            return r.value(0, 0) + u' ' + r.value(0, 1);
        };
        auto other = db.connect();
        QVERIFY(other);
        // The marks, looked at from a transaction started after others have come and gone.
        auto marks = [&] {
            // Three empty updates each start and commit a transaction, so the marks have moved on
            // before they are read.
            for (int i = 0; i < 3; ++i)
                other->execute(QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = NOME_CNT WHERE 1 = 0"));
            other->startTransaction();
            const auto r = other->select(QStringLiteral(
                "SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE, MON$OLDEST_SNAPSHOT FROM MON$DATABASE"));
            other->rollback();
            // The smallest of the three marks must be above the reads' transaction's number for it
            // to hold nothing back.
            return std::min({r.value(0, 0).toLongLong(), r.value(0, 1).toLongLong(), r.value(0, 2).toLongLong()});
        };
        // With only reader and other attached to this database, the count is the reader's open
        // transactions: 1 while its reads are open, 0 after endReads.
        auto readerTransactions = [&] {
            other->startTransaction();
            const QString n = other
                                  ->select(QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS T "
                                                          "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = "
                                                          "T.MON$ATTACHMENT_ID WHERE A.MON$ATTACHMENT_ID <> "
                                                          "CURRENT_CONNECTION AND A.MON$REMOTE_PID IS NOT NULL"))
                                  .value(0, 0);
            other->rollback();
            return n;
        };
        const QString first = current();
        QVERIFY2(first.endsWith(QStringLiteral(" 1")), qPrintable(first));
        QCOMPARE(current(), first);
        QVERIFY(reader->readsOpen());
        QCOMPARE(readerTransactions(), QStringLiteral("1"));
        QVERIFY(marks() > first.section(u' ', 0, 0).toLongLong());

        reader->endReads();
        QVERIFY(!reader->readsOpen());
        QCOMPARE(readerTransactions(), QStringLiteral("0"));
        QVERIFY(reader->connected());
        // Nothing to end: nothing sent, nothing changed.
        reader->endReads();
        QCOMPARE(readerTransactions(), QStringLiteral("0"));
        const QString next = current();
        QVERIFY2(next != first && next.endsWith(QStringLiteral(" 1")), qPrintable(next));
        QCOMPARE(readerTransactions(), QStringLiteral("1"));

        reader->close();
        // After close, endReads also does nothing and does not throw.
        reader->endReads();
        QVERIFY(!reader->connected());
    }

    // close rolls back the open transaction before detaching, so F1 never becomes visible.
    void closeRollsBackTheOpenTransaction() {
        Counted c(*m_db);
        c.connection.startTransaction();
        c.connection.execute(QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT) VALUES (1, 'F1')"));
        c.connection.close();
        QVERIFY(!c.connection.connected());
        QVERIFY(!c.connection.inTransaction());
        QCOMPARE(count(QStringLiteral("F1")), QStringLiteral("0"));
    }

    // close on a closed connection skips the hook. The first select opens (hooks 1); the later
    // select, execute and open reuse that attachment; after close, an execute opens again (hooks
    // 2).
    void opensOnDemandThroughTheHook() {
        Counted c(*m_db);
        c.connection.close(); // closed: nothing happens
        QCOMPARE(c.hooks, 0);
        QVERIFY(!c.connection.connected());
        QCOMPARE(c.connection.select(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).value(0, 0),
                 QStringLiteral("SYSDBA"));
        QCOMPARE(c.hooks, 1);
        c.connection.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        c.connection.execute(QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = NOME_CNT WHERE 1 = 0"));
        c.connection.open();
        QCOMPARE(c.hooks, 1);
        c.connection.close();
        c.connection.execute(QStringLiteral("UPDATE GR_CONTRIBUINTES SET NOME_CNT = NOME_CNT WHERE 1 = 0"));
        QCOMPARE(c.hooks, 2);
    }

    // The hook runs before the attach and its parameters are the ones used: "DataBase" replaces
    // "Database" regardless of case, so the attach reaches the scratch database and CURRENT_USER
    // shows the user set inside the hook, not the one set before.
    void hookFillsInTheParametersBeforeTheAttach() {
        Connection c;
        m_db->configure(c);
        c.setParam(QStringLiteral("Database"), QStringLiteral("nenhum"));
        c.setParam(QStringLiteral("User_Name"), QStringLiteral("ninguém"));
        c.setBeforeConnect([&] {
            c.setParam(QStringLiteral("User_Name"), QStringLiteral("ZULQOR"));
            c.setParam(QStringLiteral("Password"), QStringLiteral("pelbun"));
            c.setParam(QStringLiteral("DataBase"), m_db->location());
        });
        QCOMPARE(c.select(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).value(0, 0),
                 QStringLiteral("ZULQOR"));
    }

    void hookErrorAbortsTheOpening() {
        Counted c(*m_db);
        // Replaces the hook Counted installed, so this lambda counts hooks itself; the Error it
        // throws reaches the caller unchanged, with no attach and no statement heard.
        c.connection.setBeforeConnect([&] {
            ++c.hooks;
            throw Error(QStringLiteral("Não é possível criar o diretório: X"));
        });
        const auto e = errorOf([&] { c.connection.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Não é possível criar o diretório: X"));
        QCOMPARE(c.hooks, 1);
        QVERIFY(!c.connection.connected());
        QVERIFY(c.heard.isEmpty());
    }

    void lostAttachmentIsReplacedAtNextUse() {
        Counted c(*m_db);
        const QString id =
            c.connection.select(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE")).value(0, 0);
        c.connection.startTransaction();
        auto killer = m_db->connect();
        QVERIFY(killer);
        // Deleting the row from MON$ATTACHMENTS ends that attachment on the server, while the
        // explicit transaction is still open.
        killer->execute(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));

        const auto e = errorOf([&] { c.connection.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")); });
        QVERIFY(e);
        // The layer reports a Lost kind with the location, marks itself closed and out of its
        // transaction, so the rollback after it does nothing and does not throw.
        QVERIFY2(e->hasGdsCode(isc_att_shutdown), qPrintable(e->message()));
        QCOMPARE(int(e->kind()), int(Error::Kind::Lost));
        QCOMPARE(e->location(), c.connection.param(QStringLiteral("Database")));
        QVERIFY(!c.connection.connected());
        QVERIFY(!c.connection.inTransaction());
        QVERIFY(!errorOf([&] { c.connection.rollback(); }));

        // The next use attaches afresh through the hook, so hooks reaches 2.
        QCOMPARE(c.connection.select(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).value(0, 0), QStringLiteral("1"));
        QCOMPARE(c.hooks, 2);
    }

    void clientLibraryFile_data() {
        QTest::addColumn<QString>("vendorLib");
        QTest::addColumn<QString>("file");
#ifndef _WIN32
        // Off Windows, any Windows-style name is replaced by the system library: a drive letter, a
        // network share or a bare .dll name in any case. A slash path is kept as given, even when
        // missing or ending in .dll.
        const QString system = QStringLiteral("libfbclient.so.2");
        QTest::newRow("installation default")
            << "C:\\Arquivos de programas\\Firebird\\Firebird_2_1\\bin\\fbclient.dll" << system;
        QTest::newRow("drive letter only") << "d:fbclient.dll" << system;
        QTest::newRow("network share") << "\\\\servidor\\fb\\fbclient.dll" << system;
        QTest::newRow("bare Windows name") << "fbclient.dll" << system;
        QTest::newRow("bare name, capitals") << "FBCLIENT.DLL" << system;
        QTest::newRow("absolute path") << "/usr/lib/x86_64-linux-gnu/libfbclient.so.2"
                                       << "/usr/lib/x86_64-linux-gnu/libfbclient.so.2";
        QTest::newRow("missing path") << "/nonexistent/libfbclient.so"
                                      << "/nonexistent/libfbclient.so";
        QTest::newRow("slash path to a dll") << "/opt/fb/fbclient.dll"
                                             << "/opt/fb/fbclient.dll";
#else
        // On Windows the name is used as given.
        QTest::newRow("as given") << "C:\\Firebird\\fbclient.dll"
                                  << "C:\\Firebird\\fbclient.dll";
#endif
    }
    void clientLibraryFile() {
        QFETCH(QString, vendorLib);
        QFETCH(QString, file);
        QCOMPARE(ClientLibrary::fileFor(vendorLib), file);
    }

    void clientLibraryThatCannotBeLoaded_data() {
        QTest::addColumn<QString>("vendorLib");
        QTest::newRow("missing file") << "/nonexistent/libfbclient.so";
#ifndef _WIN32
        QTest::newRow("not a Firebird client") << "libz.so.1";
#endif
    }
    // The message begins with the fixed text and the name as given. hooks is 1 because the hook
    // runs before the library is loaded; libz is a real library without the client's functions.
    void clientLibraryThatCannotBeLoaded() {
        QFETCH(QString, vendorLib);
        Counted c(*m_db);
        c.connection.setVendorLib(vendorLib);
        const auto e = errorOf([&] { c.connection.open(); });
        QVERIFY(e);
        QVERIFY2(e->message().startsWith(
                     QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: ") + vendorLib),
                 qPrintable(e->message()));
        QCOMPARE(c.hooks, 1);
        QVERIFY(!c.connection.connected());
    }
};

// Provides a main with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
