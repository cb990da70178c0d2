// A client library of the other width than the program's: its width is read from the file's PE
// header before Windows is asked to load it, and the refusal names the library, both widths and
// the package that fits the installation. Files of every shape are made here, byte by byte; the
// test's own executable and the runtime library beside it are real Windows files on Windows.

#include "CurrentFolder.h"
#include "ErrorOf.h"
#include "db/ClientLibrary.h"
#include "db/LibraryWidth.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cstring>

using uc::db::Width;

namespace {

// A file laid out as a PE image only as far as the loader's first look goes: "MZ", the offset of
// the "PE\0\0" signature at 0x3C, the signature, the COFF header's machine; zeros elsewhere.
QByteArray peImage(quint16 machine, quint32 peOffset = 0x80, int size = 0x200) {
    QByteArray bytes(size, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    qToLittleEndian<quint32>(peOffset, bytes.data() + 0x3C);
    if (qint64(peOffset) + 6 <= size) {
        std::memcpy(bytes.data() + peOffset, "PE\0\0", 4);
        qToLittleEndian<quint16>(machine, bytes.data() + peOffset + 4);
    }
    return bytes;
}

constexpr quint16 kI386 = 0x014C;
constexpr quint16 kAmd64 = 0x8664;
constexpr quint16 kArm64 = 0xAA64;

const QString kVersion = QStringLiteral(UC_PROJECT_VERSION);

} // namespace

class TestLibraryWidth : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    QString m_folder; // accented, with a "%2" that a careless text would take for a placeholder

    QString write(const QString& name, const QByteArray& bytes) const {
        QFile f(m_folder + u'/' + name);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return QDir::toNativeSeparators(f.fileName());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_tmp.isValid());
        m_folder = m_tmp.path() + QStringLiteral("/Firebird São Tomé %2");
        QVERIFY(QDir().mkpath(m_folder));
    }

    void widthFromTheHeader_data() {
        QTest::addColumn<QByteArray>("bytes"); // written to a file first; empty: no file at all
        QTest::addColumn<Width>("width");
        QTest::newRow("PE32, i386") << peImage(kI386) << Width::Bits32;
        QTest::newRow("PE32+, x86-64") << peImage(kAmd64) << Width::Bits64;
        QTest::newRow("signature right after the DOS header") << peImage(kAmd64, 0x40) << Width::Bits64;
        QTest::newRow("machine field the file's last two bytes") << peImage(kI386, 0x80, 0x86) << Width::Bits32;
        QTest::newRow("another machine (ARM64)") << peImage(kArm64) << Width::Unknown;
        QTest::newRow("cut inside the machine field") << peImage(kI386).left(0x85) << Width::Unknown;
        QTest::newRow("cut inside the DOS header") << peImage(kI386).left(0x3E) << Width::Unknown;
        QTest::newRow("only MZ") << QByteArray("MZ") << Width::Unknown;
        QTest::newRow("a settings file, not a library")
            << QByteArray("[QOR]\r\nDLLCON=fbclient.dll\r\n") << Width::Unknown;
        QTest::newRow("an MS-DOS program, no PE signature") << peImage(kI386).replace(0x80, 2, "NE") << Width::Unknown;
        QTest::newRow("signature offset past the end") << peImage(kI386, 0x1000) << Width::Unknown;
        QTest::newRow("signature offset 0xFFFFFFFF") << peImage(kI386, 0xFFFFFFFF) << Width::Unknown;
        QTest::newRow("signature offset at the end") << peImage(kI386, 0x200) << Width::Unknown;
        QTest::newRow("empty file") << QByteArray("") << Width::Unknown;
        QTest::newRow("missing file") << QByteArray() << Width::Unknown;
    }
    void widthFromTheHeader() {
        QFETCH(QByteArray, bytes);
        QFETCH(Width, width);
        const QString name = QStringLiteral("%1.dll").arg(QTest::currentDataTag()).replace(u',', u'_');
        const QString file = bytes.isNull() ? m_folder + QStringLiteral("/nenhum.dll") : write(name, bytes);
        QVERIFY(!file.isEmpty());
        QCOMPARE(uc::db::peWidth(file), width);
    }

    // Files the linker made: on Windows the program's own width, elsewhere no PE image at all.
    void realFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<Width>("width");
        const QString dir = QCoreApplication::applicationDirPath();
#ifdef _WIN32
        QTest::newRow("this test's executable") << QCoreApplication::applicationFilePath() << uc::db::programWidth();
        QTest::newRow("the MinGW runtime beside it")
            << dir + QStringLiteral("/libwinpthread-1.dll") << uc::db::programWidth();
#else
        QTest::newRow("this test's executable (ELF)") << QCoreApplication::applicationFilePath() << Width::Unknown;
#endif
    }
    void realFiles() {
        QFETCH(QString, file);
        QFETCH(Width, width);
        QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(uc::db::peWidth(file), width);
    }

    void refusal_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Width>("program");
        QTest::addColumn<QString>("secondAndThirdLines"); // empty: not refused
        QTest::newRow("32-bit library, 64-bit program")
            << peImage(kI386) << Width::Bits64
            << QStringLiteral("A biblioteca é de 32 bits e este programa é de 64 bits.\n"
                              "Use em lugar deste o programa do pacote unifica-contribuintes-%1-win32.zip, de 32 bits.")
                   .arg(kVersion);
        QTest::newRow("64-bit library, 32-bit program")
            << peImage(kAmd64) << Width::Bits32
            << QStringLiteral("A biblioteca é de 64 bits e este programa é de 32 bits.\n"
                              "Use em lugar deste o programa do pacote unifica-contribuintes-%1-win64.zip, de 64 bits.")
                   .arg(kVersion);
        QTest::newRow("32-bit library, 32-bit program") << peImage(kI386) << Width::Bits32 << QString();
        QTest::newRow("64-bit library, 64-bit program") << peImage(kAmd64) << Width::Bits64 << QString();
        QTest::newRow("width unknown") << peImage(kArm64) << Width::Bits64 << QString();
        QTest::newRow("not a library") << QByteArray("[QOR]\r\n") << Width::Bits32 << QString();
    }
    void refusal() {
        QFETCH(QByteArray, bytes);
        QFETCH(Width, program);
        QFETCH(QString, secondAndThirdLines);
        const QString file = write(QStringLiteral("fbclient.dll"), bytes);
        QVERIFY(!file.isEmpty());
        // The settings' own spelling of the path is the one the operator recognizes.
        const QString vendorLib = QStringLiteral("C:\\Arquivos de programas\\Firebird São Tomé %2\\fbclient.dll");
        const auto e = uc::test::errorOf([&] { uc::db::refuseOtherWidth(vendorLib, file, program); });
        if (secondAndThirdLines.isEmpty()) {
            QVERIFY2(!e, e ? qPrintable(e->message()) : "");
            return;
        }
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: ") +
                                   vendorLib + u'\n' + secondAndThirdLines);
    }

    // A bare name is looked for by the system in several folders, the program's first: the file
    // in the current folder may not be the one that would load, so it decides nothing.
    void bareNameNotJudged() {
        QVERIFY(!write(QStringLiteral("fbclient.dll"), peImage(kI386)).isEmpty());
        uc::test::CurrentFolder inFolder(m_folder);
        QCOMPARE(uc::db::peWidth(QStringLiteral("fbclient.dll")), Width::Bits32);
        const auto e = uc::test::errorOf([] {
            uc::db::refuseOtherWidth(QStringLiteral("fbclient.dll"), QStringLiteral("fbclient.dll"), Width::Bits64);
        });
        QVERIFY2(!e, e ? qPrintable(e->message()) : "");
    }

#ifdef _WIN32
    // Through the loader itself: the library of the other width is refused before Windows sees it;
    // one of the program's own width goes on to Windows, which refuses this one as it is no image.
    void loaderRefusesTheOtherWidth_data() {
        QTest::addColumn<quint16>("machine");
        QTest::addColumn<QString>("secondLine");
        const bool program64 = uc::db::programWidth() == Width::Bits64;
        QTest::newRow("other width") << (program64 ? kI386 : kAmd64)
                                     << (program64
                                             ? QStringLiteral("A biblioteca é de 32 bits e este programa é de 64 bits.")
                                             : QStringLiteral(
                                                   "A biblioteca é de 64 bits e este programa é de 32 bits."));
        QTest::newRow("own width") << (program64 ? kAmd64 : kI386) << QStringLiteral("erro ");
    }
    void loaderRefusesTheOtherWidth() {
        QFETCH(quint16, machine);
        QFETCH(QString, secondLine);
        const QString file = write(QStringLiteral("fbclient-%1.dll").arg(machine, 0, 16), peImage(machine));
        QVERIFY(!file.isEmpty());
        const auto e = uc::test::errorOf([&] { uc::db::ClientLibrary::load(file); });
        QVERIFY(e);
        const QString head =
            QStringLiteral("Não foi possível carregar a biblioteca do cliente Firebird: ") + file + u'\n';
        QVERIFY2(e->message().startsWith(head + secondLine), qPrintable(e->message()));
    }
#endif
};

QTEST_GUILESS_MAIN(TestLibraryWidth)
#include "tst_librarywidth.moc"
