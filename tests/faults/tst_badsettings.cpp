// Bad installation settings through the whole start-up of the real window: whatever qor.ini holds
// (or fails to be), the program starts, shows one clear error, keeps its window usable and ends
// with "&Sair".

#include "CurrentFolder.h"
#include "ScratchDatabase.h"
#include "ServerControl.h"
#include "WindowFixture.h"
#include "db/Connection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace uc;
using namespace uc::test;

namespace {

// Each seed always yields the same bytes, so the garbage case repeats run after run; bounded(256)
// excludes 256, so each byte covers 0-255 and overwrites the uninitialized buffer.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(gen.bounded(256));
    return out;
}

// Server mode on the fixture's server, reaching the scratch database: %DB% is its installation
// folder as the workstation reaches it, %SERVERDB% the same folder as the server names it, %PORT%
// the server's port.
QByteArray serverMode(const QByteArray& changes = {}) {
    // Lines end in CRLF and the changes follow the last one, so each change has to bring its own
    // line ending; the placeholders stay as text here and startUp replaces them.
    return "[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
           "Caminho_Base_Dados=%SERVERDB%\r\nDiretorio_Servidor=%DB%\r\n" +
           changes;
}

// File writes the row's bytes to qor.ini, NoFile leaves no qor.ini, and Folder puts a directory at
// that path, so the name exists but cannot be read as a file.
enum class Settings { File, NoFile, Folder };

// Two taxpayers of company 1 share the value '11' and form the single group the good start shows;
// the company row supplies the name in the window title.
const QString taxpayers = QStringLiteral(
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '1', '11', 'ANA');\n"
    "INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) VALUES (1, '2', '11', 'BIA');\n"
    "INSERT INTO GR_CAD_EMPRESA (COD_EMP, NOME_EMP) VALUES (1, 'PREFEITURA');\n");

} // namespace

// Needed so that QTest::addColumn<Settings> and QFETCH can carry the enum through the test data.
Q_DECLARE_METATYPE(Settings)

class TestBadSettings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("unifica-contribuintes")); }

    // An empty message matches any box text, because contains("") is true; an empty reports value
    // skips the check that a reports folder was made.
    void startUp_data() {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("message"); // what the error box's text holds
        QTest::addColumn<QString>("reports"); // folder made sure of, under the current folder

        // Without usable settings the defaults apply: local mode, the database at
        // localhost/3050:SGB_DADOS\QORDADOS.FDB, the reports folder relative to the current one.
        QTest::newRow("no settings file") << Settings::NoFile << QByteArray() << true << ""
                                          << "Relatorios";
        // The path exists but holds no settings, so this ends like the row without a file:
        // defaults and the same error.
        QTest::newRow("folder named qor.ini") << Settings::Folder << QByteArray() << true << ""
                                              << "Relatorios";
        // 64 KiB from seed 11; this row only expects an error box of some kind, not a particular
        // text.
        QTest::newRow("binary garbage") << Settings::File << randomBytes(64 * 1024, 11) << true << ""
                                        << "Relatorios";
        // The .invalid top-level domain is reserved and never resolves, so the lookup fails while
        // port, paths and database are still correct.
        QTest::newRow("server that cannot be reached")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=servidor-inexistente.invalid\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
                          "Caminho_Base_Dados=%SERVERDB%\r\nDiretorio_Servidor=%DB%\r\n")
            << true << "servidor-inexistente.invalid"
            << "";
        // %CLOSED% becomes closedPort(), a port on localhost with nothing listening, which gives
        // the network error the row expects.
        QTest::newRow("wrong port") << Settings::File
                                    << QByteArray("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\n"
                                                  "PORTACON=%CLOSED%\r\nCaminho_Base_Dados=%SERVERDB%\r\n"
                                                  "Diretorio_Servidor=%DB%\r\n")
                                    << true << "Unable to complete network request to host \"localhost\""
                                    << "";
        // The expected text shows the program appending SGB_DADOS/QORDADOS.FDB to the configured
        // folder, so the folder's outra/ part is what is missing.
        QTest::newRow("missing database file")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
                          "Caminho_Base_Dados=%SERVERDB%outra/\r\nDiretorio_Servidor=%DB%\r\n")
            << true << "%SERVERDB%outra/SGB_DADOS/QORDADOS.FDB"
            << "";
        QTest::newRow("client library that does not exist")
            << Settings::File << serverMode("CaminhoDLLCON=/nonexistent/\r\nDLLCON=libfbclient.so\r\n") << true
            << "Não foi possível carregar a biblioteca do cliente Firebird: /nonexistent/libfbclient.so"
            << "";
        // Diretorio_Servidor gets a falta/ suffix, and the expected text shows Relatorios plus a
        // backslash appended to it.
        QTest::newRow("reports folder that cannot be created")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
                          "Caminho_Base_Dados=%SERVERDB%\r\nDiretorio_Servidor=%DB%falta/\r\n")
            << true << "Não é possível criar o diretório: %DB%falta/Relatorios\\."
            << "";
        // A 1 MiB comment and a 1 MiB unknown key around otherwise valid settings: fails is false,
        // so the start must give no box at all.
        QTest::newRow("1 MiB line among good settings")
            << Settings::File << serverMode(";" + QByteArray(1 << 20, 'x') + "\r\nOutra=" + QByteArray(1 << 20, 'y'))
            << false << ""
            << "";
        // The path is long enough for the server to refuse it; the row expects the server's own
        // length message.
        QTest::newRow("1 MiB database folder")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
                          "Diretorio_Servidor=%DB%\r\nCaminho_Base_Dados=/") +
                   QByteArray(1 << 20, 'd') + "/\r\n"
            << true << "length exceeds predefined limit"
            << "";
        // A NUL byte would end the text handed to the client: the part before it names another
        // database (here the real one) or library than the settings do.
        QTest::newRow("NUL in the database folder")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=localhost\r\nSO_Servidor=LINUX\r\nPORTACON=%PORT%\r\n"
                          "Diretorio_Servidor=%DB%\r\nCaminho_Base_Dados=%SERVERDB%SGB_DADOS/QORDADOS.FDB") +
                   QByteArray(1, '\0') + "/outra/\r\n"
            << true << "%SERVERDB%SGB_DADOS/QORDADOS.FDB\\0/outra/SGB_DADOS/QORDADOS.FDB"
            << "";
        // The expected text writes the NUL as \0, so the message shows the whole configured folder
        // and not only the part before the NUL.
        QTest::newRow("NUL in the client library folder")
            << Settings::File
            << serverMode("CaminhoDLLCON=" + QByteArray(uc::test::kClientLibrary) + QByteArray(1, '\0') +
                          "/\r\nDLLCON=fbclient.dll\r\n")
            << true << QString::fromLatin1(uc::test::kClientLibrary) + QStringLiteral("\\0/fbclient.dll") << "";
        // Control, DEL and high bytes inside values; the expected text holds the host name with
        // its \x01 byte kept.
        QTest::newRow("garbage in the settings' values")
            << Settings::File
            << QByteArray("[QOR]\r\nServidor=local\x01host\r\nSO_Servidor=\xff\xfe\r\nPORTACON=3\x7f"
                          "0\r\nCaminho_Base_Dados=%SERVERDB%\x1b[2J\r\nDiretorio_Servidor=%DB%\r\n")
            << true << "local\x01host"
            << "";
    }
    // Steps run in order: database and rows, two temporary folders, current folder set to work,
    // qor.ini built, placeholders replaced in both ini and message, then the window is opened.
    void startUp() {
        QFETCH(Settings, settings);
        QFETCH(QByteArray, ini);
        QFETCH(bool, fails);
        QFETCH(QString, message);
        QFETCH(QString, reports);
        ScratchDatabase db;
        QVERIFY(db.runSql(taxpayers));
        QTemporaryDir programFolder;
        QTemporaryDir work;
        QVERIFY(programFolder.isValid() && work.isValid());
        // The reports folder is relative to the current folder, so it has to be work for the check
        // that follows the window's opening.
        const CurrentFolder current(work.path());
        const QString iniPath = programFolder.filePath(QStringLiteral("qor.ini"));
        const QByteArray dbFolder = db.folder().toLocal8Bit();
        const QByteArray serverFolder = serverPath(db.folder()).toLocal8Bit();
        const QByteArray port = QByteArray::number(db.server().port());
        switch (settings) {
        case Settings::File: {
            QFile file(iniPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The row's ini is edited in place; each placeholder becomes the byte form of the same
            // folders and port used below for the expected message.
            ini.replace("%SERVERDB%", serverFolder)
                .replace("%DB%", dbFolder)
                .replace("%PORT%", port)
                .replace("%CLOSED%", QByteArray::number(closedPort()));
            // write returns the number of bytes written, so this check also catches a partial
            // write of the 1 MiB rows.
            QCOMPARE(file.write(ini), ini.size());
            break;
        }
        case Settings::Folder:
            QVERIFY(QDir(programFolder.path()).mkdir(QStringLiteral("qor.ini")));
            break;
        case Settings::NoFile:
            break;
        }
        // The same substitutions as in the ini, in QString form, so rows can name paths they
        // cannot know beforehand.
        message.replace(QStringLiteral("%SERVERDB%"), serverPath(db.folder()))
            .replace(QStringLiteral("%DB%"), db.folder());

        ShownWindow w(programFolder.path() + QLatin1Char('/'));
        QVERIFY(w->isVisible());
        if (!reports.isEmpty())
            QVERIFY(QDir(work.path() + QLatin1Char('/') + reports).exists());
        auto* label1 = w->findChild<QLabel*>(QStringLiteral("Label1"));
        if (!fails) {
            // Nothing wrong with what the program reads: it starts as usual.
            QVERIFY2(w.boxes().messages().isEmpty(), qPrintable(w.describeBoxes()));
            // The title comes from the company row and the count "(1)" from the single group of
            // '11'.
            QCOMPARE(w->windowTitle(), QStringLiteral("PREFEITURA   .: versão 1.02 :."));
            QCOMPARE(label1->text(), QStringLiteral("Contribuintes Repetidos (1)"));
            QCOMPARE(gridColumn(grid(*w, "DBGrid2"), 2), (QStringList{"ANA", "BIA"}));
        } else {
            QVERIFY2(w.boxes().messages().size() == 1, qPrintable(w.describeBoxes()));
            const MessageRecord box = w.boxes().messages()[0];
            QCOMPARE(box.kind, MessageKind::Error);
            QCOMPARE(box.title, QStringLiteral("unifica-contribuintes"));
            // The box must say something even in rows whose expected message is empty and would
            // match anything.
            QVERIFY(!box.text.trimmed().isEmpty());
            QVERIFY2(box.text.contains(message), qPrintable(box.text.left(500)));
            // The window as created, with nothing that the failed connection would have filled.
            QCOMPARE(w->windowTitle(), QStringLiteral("FPrin"));
            QCOMPARE(label1->text(), QStringLiteral("CPF/CNPJ Repetidos"));
            for (const char* name : {"DBGrid1", "DBGrid2", "DBGrid3"})
                QCOMPARE(grid(*w, name)->model()->rowCount(), 0);
            // Neither connection may be left open after the failed start.
            QVERIFY(!w->Conexao().connected());
            QVERIFY(!w->ConAUX().connected());
            // Typing only records the search while the group list is closed.
            search(*w, QStringLiteral("1"));
            // Still one box: the search typed into a window with no open group list adds no second
            // error.
            QCOMPARE(w.boxes().messages().size(), 1);
        }
        // Both branches must end through "&Sair", so a failed start still leaves the window able
        // to close.
        QVERIFY(sairEndsTheProgram(*w));
    }
};

QTEST_MAIN(TestBadSettings)
#include "tst_badsettings.moc"
