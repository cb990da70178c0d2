/*
 * Builds the error with a UTF-8 copy of its text made once, so what() returns a pointer that lives
 * as long as the error.
 */
#include "common/Error.h"

#include <algorithm>

namespace uc {

Error::Error(QString message, QString sqlState, std::vector<long> gdsCodes)
    : m_message(std::move(message)), m_sqlState(std::move(sqlState)), m_gdsCodes(std::move(gdsCodes)),
      m_utf8(m_message.toUtf8()) {}

// A changed copy is returned; this error keeps its own kind.
Error Error::classified(Kind kind, const QString& location, int seconds) const {
    Error e = *this;
    e.m_kind = kind;
    e.m_location = location;
    e.m_seconds = seconds;
    return e;
}

bool Error::hasGdsCode(long code) const noexcept {
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), code) != m_gdsCodes.end();
}

} // namespace uc
