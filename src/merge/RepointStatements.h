#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace uc {

// How a row restricts itself to the taxpayer module (module number 5) of a CADASTRO-like column.
enum class ModuleForm {
    None,
    Joined,   // " AND COD_MOD_xxx=5 " right after the company condition
    Separate, // " AND COD_MOD_xxx = 5 " after the company condition's closing space
};

// One column of the tax database that holds a taxpayer code and must follow a merged taxpayer
// to the principal. The texts are plain ASCII identifiers.
struct RepointRow {
    bool leadingSpace;
    const char* table;
    const char* column;
    const char* companyColumn; // nullptr: the rows of every company are re-pointed
    const char* moduleColumn;  // nullptr when moduleForm is None
    ModuleForm moduleForm;
};

inline constexpr int repointRowCount = 97;

// Every place the program knows to hold a taxpayer code, in the order the merge runs them.
const std::array<RepointRow, repointRowCount>& repointRows();

// The text that moves one row's references from the duplicate code to the principal code.
QString repointStatement(const RepointRow& row, const QString& principal, const QString& duplicate);

// The text that removes the merged taxpayer's own row.
QString deleteStatement(const QString& duplicate);

// The statements run for every merged taxpayer: the 97 repoint statements, then the delete.
int statementCount();

// Statement `index` (0 to statementCount() - 1) for one merged taxpayer, built on demand so that
// the merge can log and run each text as soon as it exists.
QString mergeStatement(int index, const QString& principal, const QString& duplicate);

QStringList mergeStatements(const QString& principal, const QString& duplicate);

// The run's first read, inside its transaction and before anything is merged: locks company 1's
// taxpayers of a CPF/CNPJ value, so that no other workstation can change or merge them until the run
// ends, and reads the company, the code and the CPF/CNPJ of each. A row that another transaction
// changed comes back, once that transaction has committed, as it left it: these are checked by the
// run, since the server does not test its conditions again.
// WITH LOCK without FOR UPDATE: the server locks each row as it reads it, and the client takes the
// rows in batches; a FOR UPDATE cursor would be fetched one row per round trip, a thousand round
// trips for a group of a thousand taxpayers across a network.
QString lockGroupSql(const QString& cnpj);
// The same read without the lock, for the question asked before a merge.
QString ownGroupSql(const QString& cnpj);
// With punctuation set aside, the same reads of the taxpayers a condition selects (the forms of a
// document, or codes), and " WITH LOCK" appended to lock them: company 1's, and the codes of the
// other companies'.
QString ownTaxpayersSql(const QString& condition);
QString otherCompanyTaxpayersSql(const QString& condition);
// The taxpayers of those codes.
QString codesCondition(const QStringList& codes);

// The codes that other companies give to taxpayers of that value: the member list holds the group's
// taxpayers of every company and does not say which.
QString otherCompanyCodesSql(const QString& cnpj);

// The highest taxpayer code in use, read inside the run's transaction after the members.
QString maxCodeSql();

// Sets the taxpayer code generator to that code, the run's last statement.
QString generatorStatement(const QString& code);

} // namespace uc
