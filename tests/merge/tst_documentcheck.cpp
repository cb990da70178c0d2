// Which CPF/CNPJ values are documents that can identify one taxpayer, and the reason each other
// value gives. The check digits of every value here were worked out apart from the program.

#include "merge/DocumentCheck.h"

#include <QTest>

using namespace uc;

namespace {

const QString valid; // no reason
const QString repeated =
    QStringLiteral("é um só caractere repetido, como os que se digitam no lugar de um documento desconhecido");
const QString noDigits = QStringLiteral("não tem algarismos");
const QString wrongCpfDigits = QStringLiteral("seus dígitos verificadores não são os de um CPF com esses algarismos");
const QString wrongCnpjDigits = QStringLiteral("seus dígitos verificadores não são os de um CNPJ com esses caracteres");

QString character(const QString& c) {
    return QStringLiteral("tem o caractere \"%1\", que não cabe num CPF (só algarismos) nem num CNPJ (algarismos e "
                          "letras maiúsculas)")
        .arg(c);
}

QString length(const QString& count) {
    return QStringLiteral("tem %1 sem contar a pontuação, mas um CPF tem 11 e um CNPJ tem 14").arg(count);
}

} // namespace

class TestDocumentCheck : public QObject {
    Q_OBJECT
private slots:
    void documents_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("reason"); // empty: a valid document

        QTest::newRow("CPF, formatted") << "529.982.247-25" << valid;
        QTest::newRow("CPF, bare") << "11144477735" << valid;
        // The first check digit from a remainder of 1, which gives 0 and not 11 - 1 = 10.
        QTest::newRow("CPF, check digit from a remainder below 2") << "100.000.001-08" << valid;
        QTest::newRow("CNPJ, formatted") << "11.222.333/0001-81" << valid;
        QTest::newRow("CNPJ, bare") << "11222333000181" << valid;
        // The Receita Federal's own example of an alphanumeric CNPJ: A counts 17, B 18, C 19, D 20,
        // E 21; sums 459 and 424, remainders 8 and 6.
        QTest::newRow("alphanumeric CNPJ, the Receita's example") << "12.ABC.345/01DE-35" << valid;
        QTest::newRow("alphanumeric CNPJ, bare") << "12ABC34501DE35" << valid;
        QTest::newRow("alphanumeric CNPJ, first check digit from a remainder of 1") << "AB.12C.D34/EF56-02" << valid;
        QTest::newRow("alphanumeric CNPJ, letters up to Z") << "ZZ.ZZZ.ZZZ/0001-91" << valid;
        QTest::newRow("blanks around and inside") << " 12 ABC 345 01DE 35  " << valid;

        QTest::newRow("CPF of zeros") << "000.000.000-00" << repeated;
        // Its check digits are right: only the rule of the repeated character tells.
        QTest::newRow("CPF of ones, check digits right") << "111.111.111-11" << repeated;
        QTest::newRow("CPF of nines, check digits right") << "999.999.999-99" << repeated;
        QTest::newRow("CNPJ of zeros, check digits right") << "00000000000000" << repeated;
        QTest::newRow("CNPJ of one letter") << "AA.AAA.AAA/AAAA-AA" << repeated;

        QTest::newRow("CPF, check digits swapped") << "529.982.247-52" << wrongCpfDigits;
        QTest::newRow("CPF, a digit mistyped") << "529.982.247-26" << wrongCpfDigits;
        QTest::newRow("CPF, bare, wrong") << "11122233344" << wrongCpfDigits;
        // What weights that never start again at 2 would give.
        QTest::newRow("CNPJ, check digits of weights 2 to 13") << "11.222.333/0001-40" << wrongCnpjDigits;
        QTest::newRow("CNPJ, check digits wrong") << "11.222.333/0001-11" << wrongCnpjDigits;
        QTest::newRow("CNPJ, a digit mistyped") << "11.222.333/0002-81" << wrongCnpjDigits;
        QTest::newRow("CNPJ, first check digit right, second wrong") << "11.222.333/0001-82" << wrongCnpjDigits;
        QTest::newRow("alphanumeric CNPJ, first check digit right, second wrong")
            << "12.ABC.345/01DE-36" << wrongCnpjDigits;
        QTest::newRow("alphanumeric CNPJ, a letter changed") << "12.ABC.345/01DF-35" << wrongCnpjDigits;
        // What counting A as 10, B as 11, ... would give.
        QTest::newRow("alphanumeric CNPJ, check digits of A as 10") << "12.ABC.345/01DE-45" << wrongCnpjDigits;

        QTest::newRow("small letters") << "12.abc.345/01de-35" << character("a");
        QTest::newRow("accented capital") << "12.ÁBC.345/01DE-35" << character("Á");
        QTest::newRow("other punctuation") << "529.982.247_25" << character("_");
        QTest::newRow("a digit of another script") << "52998224٧25" << character("٧");
        QTest::newRow("letters in a CPF's length") << "529.982.247-2X"
                                                   << "tem o tamanho de um CPF, mas um CPF só tem algarismos";
        QTest::newRow("CNPJ ending in letters")
            << "12.ABC.345/01DE-3X"
            << "termina em \"3X\", mas os dois últimos caracteres de um CNPJ, seus dígitos verificadores, são "
               "algarismos";
        QTest::newRow("CPF without its check digits") << "529.982.247" << length("9 caracteres");
        QTest::newRow("CNPJ with a digit more") << "11.222.333/0001-810" << length("15 caracteres");
        QTest::newRow("one digit") << "5" << length("1 caractere");
        QTest::newRow("punctuation alone") << " ./- " << noDigits;
        QTest::newRow("empty") << "" << noDigits;
    }
    void documents() {
        QFETCH(QString, value);
        QFETCH(QString, reason);
        const DocumentCheck check = checkDocument(value);
        QCOMPARE(check.reason, reason);
        QCOMPARE(check.valid, reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDocumentCheck)
#include "tst_documentcheck.moc"
