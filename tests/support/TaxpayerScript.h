#pragma once

#include "db/TextLiteral.h"

#include <QString>

namespace uc::test {

// The line of an isql script that inserts one taxpayer of a company (its code, CPF/CNPJ and name;
// every other column null), the texts as SQL literals.
inline QString insertTaxpayer(const QString& code, const QString& cnpj, const QString& name, int company = 1) {
    return QStringLiteral("INSERT INTO GR_CONTRIBUINTES (COD_EMP_CNT, COD_CNT, CNPJ_CNT, NOME_CNT) "
                          "VALUES (%1, %2, %3, %4);\n")
        .arg(company)
        .arg(db::textLiteral(code), db::textLiteral(cnpj), db::textLiteral(name));
}

} // namespace uc::test
