/*
 * Composes the texts of port failures in two steps: failureDetail() joins device, reason and error
 * number, and bracketed() puts that behind a fixed lead, with an optional hint. The purge, write
 * and control-line functions take a finished detail, so their callers run failureDetail() first.
 * Nothing here reads errno; the caller must save it and pass it in.
 */
#include "port_messages.h"

#include <locale.h>

#include <cerrno>
#include <cstring>

namespace vextan::serial {

namespace {

constexpr std::string_view kHeldHint =
    "another program holds the port (a modem-probing service such as ModemManager is a "
    "common one)";

// An open that fails with EACCES (13) gives "Unable to open com port (<device>: Permission denied,
// errno 13; add your user to the dialout group and log in again)". An empty hint drops the
// semicolon as well.
std::string bracketed(std::string_view lead, std::string_view detail, std::string_view hint) {
    std::string text(lead);
    text += " (";
    text += detail;
    if (!hint.empty()) {
        text += "; ";
        text += hint;
    }
    text += ')';
    return text;
}

}  // namespace

std::string systemErrorText(int err) {
    // The program's texts are English; the C locale keeps the system's part English
    // too, and free of characters that the window's character set may lack.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // newlocale() returns a null locale when it fails, and strerror_l() must not be given one;
    // strerror() then answers in the program's current locale.
    return cLocale != locale_t{} ? strerror_l(err, cLocale) : std::strerror(err);
}

std::string failureDetail(std::string_view device, std::string_view text, int err) {
    std::string detail(device);
    detail += ": ";
    detail += text;
    // 0 is no error number, so it serves to mean that there is none to show.
    if (err != 0) {
        detail += ", errno ";
        detail += std::to_string(err);
    }
    return detail;
}

std::string openFailureMessage(std::string_view device, int err) {
    std::string_view hint;
    switch (err) {
        case EACCES:
        case EPERM:
            hint = "add your user to the dialout group and log in again";
            break;
        case EBUSY:
            hint = kHeldHint;
            break;
        // Other errors leave the hint empty, and the message ends after the error number.
        default:
            break;
    }
    return bracketed("Unable to open com port", failureDetail(device, systemErrorText(err), err),
                     hint);
}

// The program itself refused, so 0 is passed and no errno appears.
std::string openRefusedMessage(std::string_view device, std::string_view text) {
    return bracketed("Unable to open com port", failureDetail(device, text, 0), {});
}

std::string portLockedMessage(std::string_view device, std::string_view text) {
    return bracketed("Unable to open com port", failureDetail(device, text, 0), kHeldHint);
}

std::string portHeldHereMessage(std::string_view device, std::string_view owner) {
    std::string text = "already open in this program";
    // Owner "COM3" gives "already open in this program as COM3"; an empty owner leaves out the
    // "as" part too.
    if (!owner.empty()) {
        text += " as ";
        text += owner;
    }
    return bracketed("Unable to open com port", failureDetail(device, text, 0),
                     "close it there first, or choose another port");
}

std::string unreadableLockMessage(std::string_view device, std::string_view lockPath) {
    std::string text = "locked by ";
    text += lockPath;
    text += ", a lock file that names no process";
    return bracketed("Unable to open com port", failureDetail(device, text, 0),
                     "remove it if no program uses the port");
}

std::string settingFailureMessage(std::string_view device, std::string_view text, int err) {
    return bracketed("SetCommState function failed", failureDetail(device, text, err), {});
}

std::string purgeFailureMessage(std::string_view detail) {
    return bracketed("PurgeComm function failed", detail, {});
}

std::string writeFailureMessage(std::string_view detail) {
    return bracketed("WriteFile function failed", detail, {});
}

std::string controlLineFailureMessage(std::string_view detail) {
    return bracketed("EscapeCommFunction function failed", detail, {});
}

}  // namespace vextan::serial
