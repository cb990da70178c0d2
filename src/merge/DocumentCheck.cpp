#include "merge/DocumentCheck.h"

#include "browser/DocumentForms.h"

#include <algorithm>

namespace uc {

namespace {

constexpr qsizetype cpfLength = 11;
constexpr qsizetype cnpjLength = 14;

// Only ASCII digits and capitals: QChar's own tests take the digits and letters of every script.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

bool isCapital(QChar c) {
    return c >= u'A' && c <= u'Z';
}

// A check digit, modulo 11: each character counts as its code minus that of '0' (a digit as
// itself, 'A' as 17), weighted from the right by 2, 3, ... up to the highest weight, then by 2
// again; a remainder of 0 or 1 gives 0, any other r gives 11 - r.
int checkDigit(QStringView characters, int highestWeight) {
    int sum = 0;
    int weight = 2;
    for (qsizetype i = characters.size() - 1; i >= 0; --i) {
        sum += (characters[i].unicode() - u'0') * weight;
        weight = weight == highestWeight ? 2 : weight + 1;
    }
    const int remainder = sum % 11;
    return remainder < 2 ? 0 : 11 - remainder;
}

// Whether the last two characters are the check digits of those before them, the second one
// counting the first.
bool checkDigitsHold(const QString& bare, int highestWeight) {
    QString body = bare.first(bare.size() - 2);
    body += QChar(u'0' + checkDigit(body, highestWeight));
    body += QChar(u'0' + checkDigit(body, highestWeight));
    return body == bare;
}

QString quoted(QStringView text) {
    return QLatin1Char('"') + text.toString() + QLatin1Char('"');
}

DocumentCheck noDocument(const QString& reason) {
    return {false, reason};
}

} // namespace

DocumentCheck checkDocument(QStringView value) {
    const QString bare = bareDocument(value);

    if (bare.isEmpty())
        return noDocument(QStringLiteral("não tem algarismos"));
    const auto other = std::find_if(bare.cbegin(), bare.cend(), [](QChar c) { return !isDigit(c) && !isCapital(c); });
    if (other != bare.cend()) {
        return noDocument(QStringLiteral("tem o caractere %1, que não cabe num CPF (só algarismos) nem num CNPJ "
                                         "(algarismos e letras maiúsculas)")
                              .arg(quoted(QStringView(&*other, 1))));
    }
    if (bare.size() != cpfLength && bare.size() != cnpjLength) {
        const QString count =
            bare.size() == 1 ? QStringLiteral("1 caractere") : QStringLiteral("%1 caracteres").arg(bare.size());
        return noDocument(
            QStringLiteral("tem %1 sem contar a pontuação, mas um CPF tem 11 e um CNPJ tem 14").arg(count));
    }
    if (bare.count(bare.front()) == bare.size()) {
        return noDocument(
            QStringLiteral("é um só caractere repetido, como os que se digitam no lugar de um documento desconhecido"));
    }

    if (bare.size() == cpfLength) {
        if (!std::all_of(bare.cbegin(), bare.cend(), isDigit))
            return noDocument(QStringLiteral("tem o tamanho de um CPF, mas um CPF só tem algarismos"));
        // The weights of a CPF run from 2 up to 10 for the first check digit and to 11 for the second.
        if (!checkDigitsHold(bare, int(cpfLength)))
            return noDocument(QStringLiteral("seus dígitos verificadores não são os de um CPF com esses algarismos"));
        return {true, {}};
    }

    const QStringView checkDigits = QStringView(bare).last(2);
    if (!isDigit(checkDigits[0]) || !isDigit(checkDigits[1])) {
        return noDocument(QStringLiteral("termina em %1, mas os dois últimos caracteres de um CNPJ, seus dígitos "
                                         "verificadores, são algarismos")
                              .arg(quoted(checkDigits)));
    }
    if (!checkDigitsHold(bare, 9))
        return noDocument(QStringLiteral("seus dígitos verificadores não são os de um CNPJ com esses caracteres"));
    return {true, {}};
}

} // namespace uc
