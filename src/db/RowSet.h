#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace uc::db {

// Rows copied out of a result before its cursor closes: every value as text, nulls kept apart
// from empty texts. Column names are matched without regard to letter case. Each column may carry
// its declared length in characters, the room its values can take. The values are kept one after
// the other in one block of text, with where each ends: a list of thousands of rows is a few
// allocations, not one per value.
class RowSet {
public:
    RowSet() = default;
    explicit RowSet(QStringList columns, std::vector<int> declaredLengths = {})
        : m_columns(std::move(columns)), m_declaredLengths(std::move(declaredLengths)) {}

    const QStringList& columns() const { return m_columns; }
    qsizetype columnCount() const { return m_columns.size(); }
    // In characters; 0 when the column declares none (numbers, blobs) or it is not known.
    int declaredLength(qsizetype column) const {
        return column >= 0 && std::size_t(column) < m_declaredLengths.size() ? m_declaredLengths[std::size_t(column)]
                                                                             : 0;
    }
    qsizetype rowCount() const { return m_columns.isEmpty() ? 0 : qsizetype(m_ends.size()) / m_columns.size(); }
    // -1 when no column has that name.
    qsizetype columnIndex(const QString& name) const;
    // The same for a name the program relies on: a name the rows lack is the error
    // "Campo 'NAME' não encontrado".
    qsizetype existingColumn(const QString& name) const;

    QStringView view(qsizetype row, qsizetype column) const {
        const std::size_t i = index(row, column);
        const qsizetype start = i == 0 ? 0 : m_ends[i - 1];
        return QStringView(m_text).sliced(start, m_ends[i] - start);
    }
    QString value(qsizetype row, qsizetype column) const { return view(row, column).toString(); }
    bool isNull(qsizetype row, qsizetype column) const { return m_nulls[index(row, column)]; }

    // A named column of the current row, the way a list and the utility query read it: row -1
    // stands for "no current row". Empty text for a null value and for no row; a name the rows
    // lack is an error (existingColumn), with or without a current row.
    QString fieldAsText(qsizetype row, const QString& name) const;
    bool fieldIsNull(qsizetype row, const QString& name) const;

    // Appends one value of the row being built; a row is complete after columnCount() values.
    void append(QStringView value) {
        m_text.append(value);
        ended(false);
    }
    // The same for a value in Windows-1252, decoded straight into the rows.
    void appendWindows1252(const char* bytes, std::size_t length);
    void appendNull() { ended(true); }

private:
    std::size_t index(qsizetype row, qsizetype column) const { return std::size_t(row * m_columns.size() + column); }

    void ended(bool null) {
        m_ends.push_back(m_text.size());
        m_nulls.push_back(null);
    }

    QStringList m_columns;
    std::vector<int> m_declaredLengths;
    QString m_text;                // every value, one after the other
    std::vector<qsizetype> m_ends; // where each value ends in m_text
    std::vector<bool> m_nulls;
};

} // namespace uc::db
