#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace uc {

// A CPF/CNPJ with its punctuation set aside: the same document written in several forms
// ("011.757.660-38", "01175766038", " 011.757.660-38") has one bare text ("01175766038"). '.', '-',
// '/' and blanks are set aside; letters are kept as written (alphanumeric CNPJs).
QString bareDocument(QStringView value);
bool isSetAsideInADocument(QChar c);

// The same, by the server, of a column of GR_CONTRIBUINTES CNT (nothing newer than Firebird 2.1).
QString bareDocumentSql(const QString& column);

// A bare document shown as the operator writes it: 000.000.000-00 with a CPF's length (11),
// 00.000.000/0000-00 with a CNPJ's (14, letters included), as it is otherwise.
QString maskedDocument(const QString& bare);

// Which taxpayers the lists and the merge select when punctuation is set aside: those whose CPF/CNPJ
// is one of the forms found, each read through the index on CNPJ_CNT. With more forms than the
// condition names one by one, those between the first and the last form in the index's order that
// are the document once bare (every form of a document lies there).
QString formsCondition(const QStringList& forms, const QString& bare);
// The same, from the first and last form in the index's order, for a group of any number of forms:
// those in the stretches of the index where its forms lie that are the document once bare.
QString formRangeCondition(const QString& first, const QString& last, const QString& bare);

} // namespace uc
