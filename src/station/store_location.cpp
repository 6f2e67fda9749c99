/*
 * Finds the passwords in a store location and masks them, both in the location itself and in
 * messages that may quote it. passwordsOf() sends a text with "://" to the URL reader and anything
 * else to the connection string reader. Both return spans in ascending order without overlap,
 * which shownLocation() needs to copy the text between them. withoutPasswords() uses the same
 * spans, but searches a message for each password as written and as decoded.
 */
#include "station/store_location.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vextan::station {

namespace {

/// One value of a location that is a password: where it stands and what it means.
struct PasswordSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string decoded;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/// Percent-decoding as the database library does it; a broken escape is kept as it is.
std::string percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs two characters after the '%'. "p%40q" becomes "p@q" (4 * 16 + 0 = 64), while the
        // '%' of "%4" or "%zz" is copied and reading goes on with the next character.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigit(text[i + 1]);
            const int low = hexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

bool isPasswordKey(std::string_view key) {
    std::string lower(key);
    // Lowers ASCII letters by hand, so the result does not depend on the locale.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower == "password";
}

bool isUrl(std::string_view location) { return location.find("://") != std::string_view::npos; }

/// The passwords of a URL: after the user in its authority, and in its query.
std::vector<PasswordSpan> urlPasswords(std::string_view url) {
    std::vector<PasswordSpan> spans;
    // Holds only for a text with "://", which passwordsOf() has checked through isUrl().
    const std::size_t authority = url.find("://") + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
    // The last '@' of the authority ends the password, so one that holds an unescaped '@' is
    // covered whole: "u:p@q@h" gives "p@q". The search runs backwards past the start of the
    // authority, hence the check against it below.
    const std::size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at != std::string_view::npos && at >= authority) {
        const std::size_t colon = url.find(':', authority);
        // Without a colon the search gives npos, which is never below `at`. The colon of a port,
        // as in "u@h:5432", comes after the '@' and is no password either.
        if (colon < at) {
            spans.push_back({colon + 1, at, percentDecoded(url.substr(colon + 1, at - colon - 1))});
        }
    }
    const std::size_t query = url.find('?', authority);
    if (query == std::string_view::npos) return spans;
    const std::size_t queryEnd = std::min(url.find('#', query), url.size());
    std::size_t start = query + 1;
    // `start` may equal `queryEnd` for an empty last pair, as after a trailing '&'; the step past
    // `end` then finishes the loop.
    while (start <= queryEnd) {
        const std::size_t end = std::min(url.find('&', start), queryEnd);
        const std::string_view pair = url.substr(start, end - start);
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos &&
            isPasswordKey(percentDecoded(pair.substr(0, equals)))) {
            const std::size_t value = start + equals + 1;
            spans.push_back({value, end, percentDecoded(url.substr(value, end - value))});
        }
        start = end + 1;
    }
    return spans;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

/// The passwords of a "key=value key='value'" connection string, read as the database
/// library reads one, also among other words; nothing for a text without such pairs.
std::vector<PasswordSpan> conninfoPasswords(std::string_view text) {
    std::vector<PasswordSpan> spans;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i])) ++i;
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !isBlank(text[i])) ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        while (i < text.size() && isBlank(text[i])) ++i;
        // A word without a value (a path before the pairs) is passed over.
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && isBlank(text[i])) ++i;
        // Taken before an opening quote, so the span covers the quotes while `value` leaves them
        // out. In "host=h password='a b'" the span is 16 to 21 and the value is "a b".
        const std::size_t valueStart = i;
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            ++i;
            while (i < text.size() && text[i] != '\'') {
                // A backslash is dropped and the next character taken literally, so an escaped
                // quote does not end the value.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i++]);
            }
            // Steps over the closing quote; without one the value has already run to the end of
            // the text.
            if (i < text.size()) ++i;
        } else {
            while (i < text.size() && !isBlank(text[i])) {
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i++]);
            }
        }
        if (isPasswordKey(key)) spans.push_back({valueStart, i, value});
    }
    return spans;
}

std::vector<PasswordSpan> passwordsOf(std::string_view location) {
    return isUrl(location) ? urlPasswords(location) : conninfoPasswords(location);
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    // An empty text is found at every position, so the loop would never end.
    if (what.empty()) return;
    // The search goes on behind the inserted text, so a replacement that contains `what`, or
    // equals it as for a location without passwords, is not replaced again.
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace

std::string shownLocation(std::string_view location) {
    std::string shown;
    std::size_t from = 0;
    for (const PasswordSpan& span : passwordsOf(location)) {
        shown.append(location.substr(from, span.begin - from));
        shown.append(kMaskedPassword);
        from = span.end;
    }
    shown.append(location.substr(from));
    return shown;
}

std::string withoutPasswords(std::string text, std::string_view location,
                             std::string_view password) {
    // Comes before the single passwords: once one of them is cut out, the location no longer
    // matches as a whole.
    if (!location.empty()) replaceAll(text, location, shownLocation(location));
    std::vector<std::string> secrets;
    for (const PasswordSpan& span : passwordsOf(location)) {
        // A message may quote either spelling, "p%40q" or "p@q". Where both are the same, the
        // second pass finds nothing.
        secrets.emplace_back(location.substr(span.begin, span.end - span.begin));
        secrets.push_back(span.decoded);
    }
    secrets.emplace_back(password);
    if (const char* environment = std::getenv("PGPASSWORD"); environment != nullptr) {
        secrets.emplace_back(environment);
    }
    // The longest first: a password that holds another is masked whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : secrets) {
        // The mask itself is no secret, and masking it again would never end.
        if (secret.empty() || secret == kMaskedPassword) continue;
        replaceAll(text, secret, kMaskedPassword);
    }
    return text;
}

}  // namespace vextan::station
