#include "db/Statement.h"

#include "common/Win1252.h"
#include "db/Handles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace uc::db::statement {

namespace {

enum class Kind { Text, Varying, Timestamp, Date, Time, TextBlob, BinaryBlob };

struct Column {
    Kind kind;
    int declaredLength;
};

// Room for any number, boolean or other scalar the server turns into text.
constexpr short kScalarTextLength = 64;
// Characters of a date, a time and a timestamp as this layer writes them.
constexpr int kDateTextLength = 10;
constexpr int kTimeTextLength = 8;
constexpr int kTimestampTextLength = 19;
// Columns described at the prepare; a result with more is described again.
constexpr short kColumnsAtFirst = 24;

// The length of a statement's text as the client takes it: an unsigned short, where 0 means a
// text that ends at its NUL (the program never sends a NUL inside a statement).
unsigned short textLength(const QByteArray& sql) {
    return sql.size() <= 0xFFFF ? static_cast<unsigned short>(sql.size()) : 0;
}

// An XSQLDA of room for n columns.
class Sqlda {
public:
    explicit Sqlda(short n) : m_p(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(std::max<short>(n, 1))))) {
        if (!m_p)
            throw std::bad_alloc();
        m_p->version = SQLDA_VERSION1;
        m_p->sqln = std::max<short>(n, 1);
    }
    XSQLDA* get() const { return m_p.get(); }
    XSQLDA* operator->() const { return m_p.get(); }

private:
    struct Free {
        void operator()(XSQLDA* p) const { std::free(p); }
    };
    std::unique_ptr<XSQLDA, Free> m_p;
};

void appendTwo(char*& p, unsigned v) {
    *p++ = char('0' + (v / 10) % 10);
    *p++ = char('0' + v % 10);
}

// A date is a count of days from 17 November 1858.
void writeDate(ISC_DATE date, char*& p) {
    // Days from 1 March of year 0 of the proleptic Gregorian calendar, then eras of 400 years.
    const long long days = static_cast<long long>(date) + 678881;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthFromMarch = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const unsigned month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const long long year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    const unsigned y = static_cast<unsigned>(std::clamp<long long>(year, 0, 9999));
    appendTwo(p, day);
    *p++ = '/';
    appendTwo(p, month);
    *p++ = '/';
    appendTwo(p, y / 100);
    appendTwo(p, y % 100);
}

// A time is a count of ten-thousandths of a second from midnight; the fractions are not shown.
void writeTime(ISC_TIME time, char*& p) {
    const unsigned seconds = static_cast<unsigned>(time / ISC_TIME_SECONDS_PRECISION);
    appendTwo(p, seconds / 3600);
    *p++ = ':';
    appendTwo(p, seconds / 60 % 60);
    *p++ = ':';
    appendTwo(p, seconds % 60);
}

QString readBlob(const ClientLibrary& lib, isc_db_handle* attachment, isc_tr_handle* transaction, ISC_QUAD id,
                 bool text) {
    const ClientApi& api = lib.api();
    Status status(lib);
    BlobHandle blob(lib);
    status.call(api.isc_open_blob2, attachment, transaction, blob.get(), &id, static_cast<ISC_USHORT>(0), nullptr);
    QByteArray bytes;
    char segment[32768];
    for (;;) {
        unsigned short got = 0;
        const ISC_STATUS result = api.isc_get_segment(status.vector(), blob.get(), &got,
                                                      static_cast<unsigned short>(sizeof segment), segment);
        // A segment longer than the buffer comes in pieces (isc_segment); the end is isc_segstr_eof.
        if (result == isc_segstr_eof)
            break;
        if (result != 0 && result != isc_segment)
            throw status.error();
        bytes.append(segment, qsizetype(got));
    }
    blob.close();
    return text ? win1252::decode(bytes) : QString::fromLatin1(bytes.toHex().toUpper());
}

// Asks the server for every column as text, except those this layer formats itself, and lays the
// row out in one buffer the way the client lays out its own messages, so that it is handed over
// whole. Gives each column's kind and its declared length in characters: a text column's in the
// connection's single-byte character set, a date's, time's or timestamp's text form; 0 for others.
std::vector<Column> outputFormat(XSQLDA* out, std::vector<ISC_INT64>* buffer) {
    std::vector<Column> columns;
    std::vector<std::pair<unsigned, unsigned>> places; // data offset, null indicator offset
    unsigned end = 0;
    auto place = [&end](unsigned alignment, unsigned size) {
        end = (end + alignment - 1) / alignment * alignment;
        const unsigned data = end;
        end = (end + size + 1) / 2 * 2;
        const unsigned indicator = end;
        end += sizeof(short);
        return std::make_pair(data, indicator);
    };
    for (short i = 0; i < out->sqld; ++i) {
        XSQLVAR& var = out->sqlvar[i];
        const unsigned length = static_cast<unsigned short>(var.sqllen);
        switch (var.sqltype & ~1) {
        case SQL_TEXT:
            columns.push_back({Kind::Text, int(length)});
            places.push_back(place(1, length));
            break;
        case SQL_VARYING:
            columns.push_back({Kind::Varying, int(length)});
            places.push_back(place(2, length + 2));
            break;
        case SQL_TIMESTAMP:
            columns.push_back({Kind::Timestamp, kTimestampTextLength});
            places.push_back(place(4, sizeof(ISC_TIMESTAMP)));
            break;
        case SQL_TYPE_DATE:
            columns.push_back({Kind::Date, kDateTextLength});
            places.push_back(place(4, sizeof(ISC_DATE)));
            break;
        case SQL_TYPE_TIME:
            columns.push_back({Kind::Time, kTimeTextLength});
            places.push_back(place(4, sizeof(ISC_TIME)));
            break;
        case SQL_BLOB:
            columns.push_back({var.sqlsubtype == isc_blob_text ? Kind::TextBlob : Kind::BinaryBlob, 0});
            places.push_back(place(4, sizeof(ISC_QUAD)));
            break;
        default:
            // Numbers keep their scale ("12.50") when the server writes them as text.
            var.sqltype = SQL_VARYING;
            var.sqlsubtype = 0; // NONE: digits only
            var.sqlscale = 0;
            var.sqllen = std::max(var.sqllen, kScalarTextLength);
            columns.push_back({Kind::Varying, 0});
            places.push_back(place(2, static_cast<unsigned short>(var.sqllen) + 2u));
            break;
        }
        var.sqltype |= 1; // every column may be null
    }
    buffer->assign((end + sizeof(ISC_INT64) - 1) / sizeof(ISC_INT64), 0);
    char* base = reinterpret_cast<char*>(buffer->data());
    for (short i = 0; i < out->sqld; ++i) {
        out->sqlvar[i].sqldata = base + places[std::size_t(i)].first;
        out->sqlvar[i].sqlind = reinterpret_cast<short*>(base + places[std::size_t(i)].second);
    }
    return columns;
}

// A text that begins with SELECT or WITH is a query, whatever follows: the server could only say
// so. Asking it is a round trip of its own with the clients before Firebird 3, which do not keep
// what the prepare told them; every read the program makes begins so.
bool beginsAsQuery(const QByteArray& sql) {
    qsizetype at = 0;
    while (at < sql.size() && std::isspace(static_cast<unsigned char>(sql[at])))
        ++at;
    auto wordAt = [&](const char* word) {
        const qsizetype end = at + qsizetype(std::strlen(word));
        if (sql.size() < end || qstrnicmp(sql.constData() + at, word, std::strlen(word)) != 0)
            return false;
        // The whole word: SELECTED or WITH_X would be names.
        const char next = end < sql.size() ? sql[end] : ' ';
        return !std::isalnum(static_cast<unsigned char>(next)) && next != '_' && next != '$';
    };
    return wordAt("SELECT") || wordAt("WITH");
}

// Whether a prepared statement returns rows through a cursor, as the server says.
bool isQuery(const ClientLibrary& lib, isc_stmt_handle* statement) {
    static const char item[] = {isc_info_sql_stmt_type};
    char info[16] = {};
    Status status(lib);
    status.call(lib.api().isc_dsql_sql_info, statement, static_cast<short>(sizeof item), item,
                static_cast<short>(sizeof info), info);
    if (info[0] != isc_info_sql_stmt_type)
        return false;
    const int length = static_cast<unsigned char>(info[1]) | static_cast<unsigned char>(info[2]) << 8;
    long type = 0;
    for (int i = 0; i < length && i < 4; ++i)
        type |= long(static_cast<unsigned char>(info[3 + i])) << (8 * i);
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

} // namespace

RowSet select(const ClientLibrary& lib, isc_db_handle* attachment, isc_tr_handle* transaction, const QByteArray& sql,
              unsigned dialect, StatementHandle& statement) {
    const ClientApi& api = lib.api();
    Status status(lib);
    statement = StatementHandle(lib);
    status.call(api.isc_dsql_allocate_statement, attachment, statement.get());
    Sqlda out(kColumnsAtFirst);
    status.call(api.isc_dsql_prepare, transaction, statement.get(), textLength(sql), sql.constData(),
                static_cast<unsigned short>(dialect), out.get());
    // Running anything else here would change the database from a read.
    if (!beginsAsQuery(sql) && !isQuery(lib, statement.get()))
        throw Error(QStringLiteral("O comando não é uma consulta: não devolve linhas."));
    if (out->sqld > out->sqln) {
        out = Sqlda(out->sqld);
        status.call(api.isc_dsql_describe, statement.get(), static_cast<unsigned short>(SQLDA_VERSION1), out.get());
    }

    QStringList names;
    std::vector<int> declaredLengths;
    std::vector<ISC_INT64> buffer;
    const std::vector<Column> columns = outputFormat(out.get(), &buffer);
    for (short i = 0; i < out->sqld; ++i) {
        const XSQLVAR& var = out->sqlvar[i];
        names.append(win1252::decode(var.aliasname, std::size_t(std::clamp<short>(var.aliasname_length, 0, 31))));
        declaredLengths.push_back(columns[std::size_t(i)].declaredLength);
    }

    status.call(api.isc_dsql_execute, transaction, statement.get(), static_cast<unsigned short>(SQLDA_VERSION1),
                nullptr);

    RowSet rows(names, std::move(declaredLengths));
    char text[32]; // a formatted date, time or timestamp
    while (status.call(api.isc_dsql_fetch, statement.get(), static_cast<unsigned short>(SQLDA_VERSION1), out.get()) !=
           100) {
        for (short i = 0; i < out->sqld; ++i) {
            const XSQLVAR& var = out->sqlvar[i];
            if (*var.sqlind == -1) {
                rows.appendNull();
                continue;
            }
            const char* field = var.sqldata;
            switch (columns[std::size_t(i)].kind) {
            case Kind::Text:
                rows.appendWindows1252(field, static_cast<unsigned short>(var.sqllen));
                break;
            case Kind::Varying: {
                ISC_USHORT length;
                std::memcpy(&length, field, sizeof length);
                rows.appendWindows1252(field + sizeof length, length);
                break;
            }
            case Kind::Timestamp: {
                ISC_TIMESTAMP ts;
                std::memcpy(&ts, field, sizeof ts);
                char* p = text;
                writeDate(ts.timestamp_date, p);
                *p++ = ' ';
                writeTime(ts.timestamp_time, p);
                rows.appendWindows1252(text, std::size_t(p - text)); // digits and separators
                break;
            }
            case Kind::Date: {
                ISC_DATE d;
                std::memcpy(&d, field, sizeof d);
                char* p = text;
                writeDate(d, p);
                rows.appendWindows1252(text, std::size_t(p - text)); // digits and separators
                break;
            }
            case Kind::Time: {
                ISC_TIME t;
                std::memcpy(&t, field, sizeof t);
                char* p = text;
                writeTime(t, p);
                rows.appendWindows1252(text, std::size_t(p - text)); // digits and separators
                break;
            }
            case Kind::TextBlob:
            case Kind::BinaryBlob: {
                ISC_QUAD id;
                std::memcpy(&id, field, sizeof id);
                rows.append(readBlob(lib, attachment, transaction, id, columns[std::size_t(i)].kind == Kind::TextBlob));
                break;
            }
            }
        }
    }
    return rows;
}

void execute(const ClientLibrary& lib, isc_db_handle* attachment, isc_tr_handle* transaction, const QByteArray& sql,
             unsigned dialect) {
    Status status(lib);
    status.call(lib.api().isc_dsql_execute_immediate, attachment, transaction, textLength(sql), sql.constData(),
                static_cast<unsigned short>(dialect), nullptr);
}

} // namespace uc::db::statement
