#include "common/Error.h"
#include "db/RowSet.h"

#include <QTest>

using uc::db::RowSet;

// The rows keep their values one after the other in one block: each value must come back whole,
// in its own row and column, with nulls, empty texts and Windows-1252 text told apart.
class TestRowSet : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackWhereTheyWereAppended_data() {
        QTest::addColumn<QByteArray>("windows1252"); // the client's bytes of the middle column
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("0100") << QStringLiteral("0100");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("Latin-1 range") << QByteArray("Jos\xe9 Concei\xe7\xe3o") << QStringLiteral("José Conceição");
        QTest::newRow("beyond Latin-1") << QByteArray("\x80uro \x93x\x94 \x9f") << QStringLiteral("€uro “x” Ÿ");
        QTest::newRow("trailing blanks kept") << QByteArray("A  ") << QStringLiteral("A  ");
    }
    void valuesComeBackWhereTheyWereAppended() {
        QFETCH(QByteArray, windows1252);
        QFETCH(QString, expected);
        RowSet rows({QStringLiteral("CODIGO"), QStringLiteral("NOME"), QStringLiteral("CNPJ")});
        for (int row = 0; row < 3; ++row) {
            rows.append(QString::number(row));
            if (row == 1)
                rows.appendNull();
            else
                rows.appendWindows1252(windows1252.constData(), std::size_t(windows1252.size()));
            rows.append(QStringLiteral("cnpj %1").arg(row));
        }
        QCOMPARE(rows.rowCount(), 3);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(rows.value(row, 0), QString::number(row));
            QCOMPARE(rows.value(row, 2), QStringLiteral("cnpj %1").arg(row));
            QCOMPARE(rows.isNull(row, 0), false);
        }
        QCOMPARE(rows.value(0, 1), expected);
        QCOMPARE(rows.view(2, 1), QStringView(expected));
        QCOMPARE(rows.isNull(0, 1), false);
        QCOMPARE(rows.isNull(1, 1), true);
        QVERIFY(rows.value(1, 1).isEmpty());
        QCOMPARE(rows.fieldAsText(2, QStringLiteral("nome")), expected);
        QVERIFY(rows.fieldIsNull(1, QStringLiteral("Nome")));
        QVERIFY(rows.fieldAsText(-1, QStringLiteral("NOME")).isEmpty());
    }

    void unknownColumnIsRefused() {
        RowSet rows({QStringLiteral("CODIGO")});
        rows.append(u"1");
        QVERIFY_THROWS_EXCEPTION(uc::Error, rows.fieldAsText(0, QStringLiteral("CNPJ")));
        QCOMPARE(rows.columnIndex(QStringLiteral("codigo")), 0);
    }

    void noColumnsNoRows() {
        const RowSet rows;
        QCOMPARE(rows.rowCount(), 0);
        QCOMPARE(rows.columnCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRowSet)
#include "tst_rowset.moc"
