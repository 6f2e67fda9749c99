#include "registers/failure_text.h"

#include "link/reply_kind.h"

namespace vextan {

namespace {

/// The characters of a reply that a message echoes.
constexpr std::size_t kEchoedLength = 40;

/// A reply as a message echoes it: cut at kEchoedLength characters, marked when cut.
std::string shown(const std::string& reply) {
    return reply.size() > kEchoedLength ? reply.substr(0, kEchoedLength) + "..." : reply;
}

bool isError(const Outcome& outcome) {
    return outcome.reply() && classifyReply(*outcome.reply()) == ReplyKind::Error;
}

}  // namespace

std::string unsavedNotice(const Outcome& outcome) {
    if (!outcome.leftUnsaved()) return {};
    return "Settings sent before this failure may be active but are not saved: send them "
           "again or power-cycle the modem.";
}

std::string modemFailure(const Outcome& outcome) {
    if (outcome.kind() != Outcome::Kind::ModemFailed) return {};
    const std::string& command = outcome.command();
    if (outcome.reply()) {
        // A reply up to the line's cap would bury the message: it is cut as every
        // value a message echoes is.
        return "the modem answered \"" + shown(*outcome.reply()) + "\" to " + command;
    }
    // Discovery probes every line setting with "+++"; it fails when none of them got
    // "OK".
    if (command == "+++") return "no \"OK\" to +++ at any baud rate and parity";
    return "no reply to " + command + " within 2 s";
}

std::string modemFailureAdvice(const Outcome& outcome, const std::string& discover) {
    if (outcome.kind() != Outcome::Kind::ModemFailed) return {};
    const std::string lineSettings = "the baud rate and parity (" + discover + " finds them)";
    if (!outcome.reply()) {
        if (outcome.command() == "+++") return "check the cable, the modem's power and the port";
        return "check the cable and the modem's power, " + lineSettings + ", and the port";
    }
    if (isError(outcome)) {
        return "the modem refused this command: check that its value is one this modem "
               "takes and that the panel is the modem's own (Read Settings first)";
    }
    // The modem answered "+++" and "ATHV" on this line: the line is right, and the
    // hardware version is of a type this program does not know.
    if (outcome.command() == "ATHV") {
        return "the hardware version \"" + shown(*outcome.reply()) +
               "\" names no modem type this program knows: the modem is of another make or "
               "model";
    }
    return "the reply is not of the form this command expects: check " + lineSettings +
           ", and that no other device talks on the line";
}

}  // namespace vextan
