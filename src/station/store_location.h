#pragma once

#include <string>
#include <string_view>

// A record's location as the operator may see it. A PostgreSQL location can carry a
// password in several spellings; none of them may reach a message, a window or a log.

namespace vextan::station {

/// The text that stands for a password in what the operator sees.
inline constexpr std::string_view kMaskedPassword = "***";

/// `location` with every password in it replaced by kMaskedPassword: the "user:pw@"
/// of a URL, each "password=" of its query (the name matched in any case and
/// percent-encoding), and each "password=" of a "key=value" connection string. A
/// location without a password (an SQLite path) is returned as it is.
std::string shownLocation(std::string_view location);

/// `text` with every password of `location`, `password` (when not empty) and the value
/// of the PGPASSWORD environment variable replaced by kMaskedPassword, each as written
/// and as the database library decodes it; the location itself, where it appears, as
/// shownLocation gives it. For messages that quote what a database library said.
std::string withoutPasswords(std::string text, std::string_view location,
                             std::string_view password = {});

}  // namespace vextan::station
