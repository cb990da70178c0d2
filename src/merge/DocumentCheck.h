#pragma once

#include <QString>
#include <QStringView>

namespace uc {

// Whether a CPF/CNPJ value is a document that can identify one taxpayer, and if not, why not.
// The value is read with '.', '-', '/' and blanks set aside:
// - a CPF is 11 digits, the last two its check digits (modulo 11);
// - a CNPJ is 14 characters, the first twelve digits or capital letters A-Z (the alphanumeric CNPJ
//   of the Receita Federal, issued since July 2026), the last two digits and its check digits
//   (modulo 11, weights 2 to 9 from the right, each character counting as its ASCII code minus 48,
//   so that a digit counts as itself);
// - one character repeated ("000.000.000-00", "111.111.111-11") is a placeholder typed for an
//   unknown document, whatever its check digits say;
// - anything else (another length, other characters, small letters) is no document.
struct DocumentCheck {
    bool valid = false;
    // Why the value is no document, as the operator reads it after "não é um CPF nem um CNPJ
    // válido: "; empty for a document.
    QString reason;
};

DocumentCheck checkDocument(QStringView value);

} // namespace uc
