#include "procedures/at_console.h"

#include <utility>

#include "link/reply_kind.h"
#include "link/text.h"
#include "procedures/safe_commands.h"
#include "registers/commands.h"
#include "registers/failure_text.h"

namespace vextan {

namespace {

/// A query is "AT" and a register name of two letters; anything longer carries a
/// value and changes a setting.
constexpr std::size_t kQueryLength = 4;

/// The command as the console and the communication window show it, and the reply
/// likewise: what follows "ATKY", however the modem takes it spelt, is the key.
WriteCommands shown(std::string_view typed) {
    WriteCommands write;
    std::string command(typed);
    command += '\r';
    std::string logged = maskedKeyCommand(command);
    write.commands.push_back(std::move(command));
    write.logged.push_back(std::move(logged));
    return write;
}

/// Echo skipping for one console exchange: the operator may have turned the modem's
/// echo on (ATE1 and the like), and an echo is no reply.
class EchoSkipping {
public:
    explicit EchoSkipping(CommandChannel& channel)
        : m_channel(channel), m_was(channel.echoSkipping()) {
        m_channel.setEchoSkipping(true);
    }
    ~EchoSkipping() { m_channel.setEchoSkipping(m_was); }
    EchoSkipping(const EchoSkipping&) = delete;
    EchoSkipping& operator=(const EchoSkipping&) = delete;

private:
    CommandChannel& m_channel;
    bool m_was;
};

bool sameCommand(std::string_view typed, std::string_view name) {
    return text::upper(text::trimBlanks(typed)) == name;
}

}  // namespace

std::string AtConsole::refusal(std::string_view typed) {
    if (text::trimBlanks(typed).empty()) return "Type a command, such as ATID.";
    if (text::trimBlanks(typed) == "+++") {
        return "\"+++\" is sent before the first command already; nothing was sent.";
    }
    switch (commandFault(std::string(typed) + '\r')) {
        case CommandFault::None:
            return {};
        case CommandFault::ControlCharacter:
            return "The command holds a control character; nothing was sent.";
        case CommandFault::OutsideCp1252:
            return "The command holds a character the modem cannot take; nothing was sent.";
        case CommandFault::TooLong:
            return "The command is longer than " + std::to_string(kMaxCommandLength - 1) +
                   " characters; nothing was sent.";
    }
    return {};
}

Outcome AtConsole::enter() {
    CommandChannel& channel = m_core.channel;
    channel.enterCommandMode(false);
    if (!channel.replyReady()) return Outcome::modemFailed("+++", std::nullopt);
    if (std::string reply = channel.replyLine(); classifyReply(reply) != ReplyKind::Ok) {
        return Outcome::modemFailed("+++", std::move(reply));
    }
    m_inCommandMode = true;
    return Outcome::completed();
}

Outcome AtConsole::send(std::string_view typed, ConsoleExchange& exchange) {
    const WriteCommands write = shown(typed);
    exchange.command = write.logged.front().substr(0, write.logged.front().size() - 1);
    exchange.reply.reset();
    if (std::string refused = refusal(typed); !refused.empty()) {
        return Outcome::refused({}, std::move(refused));
    }
    if (!m_core.connection.Connected()) return Outcome::refused({}, "First connect to COM Port!");
    const EchoSkipping echoes(m_core.channel);
    if (!m_inCommandMode) {
        if (Outcome entered = enter(); !entered) return entered;
    }

    CommandChannel& channel = m_core.channel;
    const bool leaving = sameCommand(typed, "ATCN");
    if (leaving) {
        // The session ends whatever the reply: the modem leaves on hearing it.
        m_inCommandMode = false;
        channel.exitCommandMode();
    } else {
        m_core.window.appendLine(write.logged.front());
        if (typed.size() > kQueryLength && !sameCommand(typed, "ATWR"))
            channel.sendSetting(write.commands.front());
        else
            channel.sendCommand(write.commands.front());
        channel.waitForReply();
    }
    if (!channel.replyReady()) {
        m_inCommandMode = false;
        return Outcome::modemFailed(exchange.command, std::nullopt);
    }
    exchange.reply = shownReply(write, 0, channel.replyLine());
    if (!leaving) m_core.window.appendLine(*exchange.reply);
    if (classifyReply(*exchange.reply) == ReplyKind::Error)
        return Outcome::modemFailed(exchange.command, exchange.reply);
    return Outcome::completed();
}

Outcome AtConsole::leave() {
    if (!m_inCommandMode) return Outcome::completed();
    m_inCommandMode = false;
    const EchoSkipping echoes(m_core.channel);
    if (!m_core.channel.exitCommandMode()) return Outcome::modemFailed("ATCN", std::nullopt);
    // A modem that refused "ATCN" is still in command mode.
    if (std::string reply = m_core.channel.replyLine(); classifyReply(reply) == ReplyKind::Error) {
        return Outcome::modemFailed("ATCN", std::move(reply));
    }
    return Outcome::completed();
}

std::string AtConsole::failure(const Outcome& outcome) {
    if (outcome.kind() == Outcome::Kind::ModemFailed && outcome.command() == "+++" &&
        !outcome.reply()) {
        return "no reply to +++ within 2 s";
    }
    if (outcome.kind() == Outcome::Kind::ModemFailed) return modemFailure(outcome);
    return outcome.message();
}

}  // namespace vextan
