#include "browser/DocumentForms.h"

#include "db/TextLiteral.h"

#include <algorithm>

namespace uc {

namespace {

// Beyond this, a condition by the range of the forms: an IN list has a limit of its own (1,500
// values up to Firebird 4), and a document is seldom written in more than three forms.
constexpr qsizetype kMostFormsNamed = 50;

} // namespace

bool isSetAsideInADocument(QChar c) {
    return c == u'.' || c == u'-' || c == u'/' || c == u' ';
}

QString bareDocument(QStringView value) {
    QString bare;
    bare.reserve(value.size());
    for (const QChar c : value) {
        if (!isSetAsideInADocument(c))
            bare += c;
    }
    return bare;
}

QString bareDocumentSql(const QString& column) {
    return QStringLiteral("REPLACE(REPLACE(REPLACE(REPLACE(%1, '.', ''), '-', ''), '/', ''), ' ', '')").arg(column);
}

QString maskedDocument(const QString& bare) {
    if (bare.size() == 11)
        return bare.mid(0, 3) + u'.' + bare.mid(3, 3) + u'.' + bare.mid(6, 3) + u'-' + bare.mid(9, 2);
    if (bare.size() == 14)
        return bare.mid(0, 2) + u'.' + bare.mid(2, 3) + u'.' + bare.mid(5, 3) + u'/' + bare.mid(8, 4) + u'-' +
               bare.mid(12, 2);
    return bare;
}

QString formsCondition(const QStringList& forms, const QString& bare) {
    if (forms.size() > kMostFormsNamed) {
        const auto [first, last] = std::minmax_element(forms.begin(), forms.end());
        return formRangeCondition(*first, *last, bare);
    }
    QStringList literals;
    for (const QString& form : forms)
        literals << db::textLiteral(form);
    return QStringLiteral("CNT.CNPJ_CNT IN (%1)").arg(literals.join(QStringLiteral(", ")));
}

QString formRangeCondition(const QString& first, const QString& last, const QString& bare) {
    const QString isTheDocument =
        bareDocumentSql(QStringLiteral("CNT.CNPJ_CNT")) + QStringLiteral(" = ") + db::textLiteral(bare);
    // A form begins with a character set aside (a blank, '-', '.' or '/', all of which sort before
    // '0') or with the document's own first character. When the first form begins with one set
    // aside and the document at '0' or above, the forms lie in two short stretches of the index, not
    // in all that lies between a blank and the document (up to the whole register).
    const QChar lead = bare.isEmpty() ? QChar() : bare.front();
    if (!first.isEmpty() && isSetAsideInADocument(first.front()) && lead >= u'0')
        return QStringLiteral("(CNT.CNPJ_CNT >= %1 AND CNT.CNPJ_CNT < '0' OR CNT.CNPJ_CNT BETWEEN %2 AND %3) AND %4")
            .arg(db::textLiteral(first), db::textLiteral(QString(lead)), db::textLiteral(last), isTheDocument);
    return QStringLiteral("CNT.CNPJ_CNT BETWEEN %1 AND %2 AND %3")
        .arg(db::textLiteral(first), db::textLiteral(last), isTheDocument);
}

} // namespace uc
