#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// How a procedure, or one step of it, ended: the front ends decide on this, never on
// the texts a procedure showed.

namespace vextan {

class [[nodiscard]] Outcome {
public:
    enum class Kind {
        Completed,    ///< ran to its end
        ModemFailed,  ///< the modem failed at a step: command() and reply()
        PortFailed,   ///< the port could not be used or was lost: message()
        Refused,      ///< refused before anything was sent: field() and message()
        Cancelled,    ///< ended at a wait on the operator's request (Cancel, an interrupt)
    };

    static Outcome completed() { return Outcome(Kind::Completed); }
    /// `command` as sent, without its closing carriage return; `reply` the line the
    /// modem answered, none when no line came in time. Both as the communication
    /// window showed them: the AES key in either masked.
    static Outcome modemFailed(std::string_view command, std::optional<std::string> reply) {
        Outcome o(Kind::ModemFailed);
        if (!command.empty() && command.back() == '\r') command.remove_suffix(1);
        o.m_command = command;
        o.m_reply = std::move(reply);
        return o;
    }
    /// `message` is the port layer's own.
    static Outcome portFailed(std::string message) {
        Outcome o(Kind::PortFailed);
        o.m_message = std::move(message);
        return o;
    }
    /// `field` names the field at fault (empty when none is); `message` says why, as
    /// the operator was told.
    static Outcome refused(std::string field, std::string message) {
        Outcome o(Kind::Refused);
        o.m_field = std::move(field);
        o.m_message = std::move(message);
        return o;
    }

    static Outcome cancelled() { return Outcome(Kind::Cancelled); }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] bool isCompleted() const { return m_kind == Kind::Completed; }
    explicit operator bool() const { return isCompleted(); }
    [[nodiscard]] const std::string& command() const { return m_command; }
    [[nodiscard]] const std::optional<std::string>& reply() const { return m_reply; }
    [[nodiscard]] const std::string& message() const { return m_message; }
    [[nodiscard]] const std::string& field() const { return m_field; }
    /// The procedure failed after settings had been sent to the modem and before they
    /// were saved: they may be active in the modem, but a power cycle loses them.
    [[nodiscard]] bool leftUnsaved() const { return m_leftUnsaved; }
    /// This outcome, marked as leftUnsaved.
    Outcome markedUnsaved() && {
        m_leftUnsaved = true;
        return std::move(*this);
    }

private:
    explicit Outcome(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    std::string m_command;
    std::optional<std::string> m_reply;
    std::string m_message;
    std::string m_field;
    bool m_leftUnsaved = false;
};

}  // namespace vextan
