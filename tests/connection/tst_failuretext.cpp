// What the operator reads when the database or its link fails: the server named as the location
// names it, whatever form the settings gave it, and each kind of failure told in the program's words
// with the client's own text below them.

#include "common/Error.h"
#include "connection/FailureText.h"

#include <QTest>

using uc::Error;
namespace failureText = uc::failureText;

class TestFailureText : public QObject {
    Q_OBJECT

private slots:
    void serverOfTheLocation_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("server");
        const QString none = QStringLiteral("o servidor do banco de dados");
        QTest::newRow("host/port:path, Linux path") << "srv01/3050:/opt/QOR7/SGB_DADOS/QORDADOS.FDB"
                                                    << "o servidor srv01 (porta 3050)";
        QTest::newRow("host/port:path, Windows path") << "10.0.0.5/3051:D:\\QOR7\\SGB_DADOS\\QORDADOS.FDB"
                                                      << "o servidor 10.0.0.5 (porta 3051)";
        QTest::newRow("host/service:path") << "srv01/gds_db:D:\\QOR7\\QORDADOS.FDB"
                                           << "o servidor srv01 (porta gds_db)";
        QTest::newRow("host:path") << "srv01:D:\\QOR7\\QORDADOS.FDB"
                                   << "o servidor srv01";
        QTest::newRow("host:path, Linux path") << "srv01:/opt/x.fdb"
                                               << "o servidor srv01";
        QTest::newRow("[IPv6]/port:path") << "[::1]/3050:/opt/x.fdb"
                                          << "o servidor [::1] (porta 3050)";
        QTest::newRow("inet://host:port/path") << "inet://srv:3050/D:\\QOR7\\SGB_DADOS\\QORDADOS.FDB"
                                               << "o servidor srv (porta 3050)";
        QTest::newRow("inet://host/path") << "inet://srv/opt/x.fdb"
                                          << "o servidor srv";
        QTest::newRow("INET:// in capitals") << "INET://srv:3051/x.fdb"
                                             << "o servidor srv (porta 3051)";
        QTest::newRow("inet4://host:port/path") << "inet4://10.0.0.5:3050/x.fdb"
                                                << "o servidor 10.0.0.5 (porta 3050)";
        QTest::newRow("inet6://[IPv6]:port/path") << "inet6://[fe80::1]:3050/x.fdb"
                                                  << "o servidor [fe80::1] (porta 3050)";
        QTest::newRow("wnet://host/path") << "wnet://srv/D:\\x.fdb"
                                          << "o servidor srv";
        QTest::newRow("\\\\host\\path") << "\\\\srv\\D:\\QOR7\\SGB_DADOS\\QORDADOS.FDB"
                                        << "o servidor srv";
        QTest::newRow("xnet://path, local") << "xnet://D:\\x.fdb" << none;
        QTest::newRow("Windows path alone") << "D:\\QOR7\\QORDADOS.FDB" << none;
        QTest::newRow("Linux path alone") << "/opt/x.fdb" << none;
        QTest::newRow("a path with a colon further on") << "/opt/a:b.fdb" << none;
        QTest::newRow("nothing") << "" << none;
    }
    void serverOfTheLocation() {
        QFETCH(QString, location);
        QFETCH(QString, server);
        QCOMPARE(failureText::server(location), server);
    }

    // Each kind names what it concerns and ends with the client's text; an error of no kind is its
    // text alone.
    void eachKind_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("begins");
        const QString location = QStringLiteral("srv/3050:D:\\B\\QORDADOS.FDB");
        QTest::newRow("attach refused") << int(Error::Kind::AttachFailed) << 0
                                        << "Não foi possível conectar ao banco de dados " + location + ".\n";
        QTest::newRow("out of reach") << int(Error::Kind::OutOfReach) << 0
                                      << "Não foi possível conectar ao banco de dados " + location +
                                             ": o servidor não pôde ser alcançado pela rede. Verifique se o servidor "
                                             "está ligado e se a rede até ele funciona, e tente de novo.\n";
        QTest::newRow("no answer") << int(Error::Kind::NoAnswer) << 15
                                   << "Não foi possível conectar ao banco de dados " + location +
                                          ": o servidor não respondeu em 15 segundos. Verifique";
        QTest::newRow("lost") << int(Error::Kind::Lost) << 0
                              << QStringLiteral("A conexão com o servidor srv (porta 3050) foi perdida: a rede ou o "
                                                "servidor deixou de responder. Verifique");
        QTest::newRow("lost at a commit") << int(Error::Kind::LostAtCommit) << 0
                                          << QStringLiteral("A conexão com o servidor srv (porta 3050) foi perdida "
                                                            "enquanto a transação era confirmada: não é possível saber "
                                                            "se ela foi gravada.\n");
        QTest::newRow("lock not granted") << int(Error::Kind::LockNotGranted) << 15
                                          << QStringLiteral("Registros de que esta ação precisa estão presos por outra "
                                                            "conexão ao banco de dados, que não os liberou em 15 "
                                                            "segundos");
    }
    void eachKind() {
        QFETCH(int, kind);
        QFETCH(int, seconds);
        QFETCH(QString, begins);
        const Error client(QStringLiteral("Unable to complete network request to host \"srv\".\n-Error reading data"));
        const Error e = client.classified(Error::Kind(kind), QStringLiteral("srv/3050:D:\\B\\QORDADOS.FDB"), seconds);
        const QString text = failureText::of(e);
        QVERIFY2(text.startsWith(begins), qPrintable(text));
        QVERIFY2(text.endsWith(QLatin1Char('\n') + client.message()), qPrintable(text));
        QCOMPARE(failureText::of(client), client.message());
    }
};

QTEST_GUILESS_MAIN(TestFailureText)
#include "tst_failuretext.moc"
