#include "cli/session.h"

#include <fstream>
#include <utility>

#include "cli/settings_form.h"
#include "link/field_rules.h"
#include "procedures/procedures.h"
#include "procedures/safe_commands.h"
#include "recovery/recovery.h"
#include "registers/panel_items.h"
#include "registers/registers.h"

namespace vextan::cli {

namespace {

constexpr std::string_view kProgram = "vextan-cli: ";

/// Puts a text from the command line into a PC list the way the operator would:
/// the item it names (case and surrounding blanks aside) is selected, any other
/// text is typed, and Connect then judges it by its own rules.
void putIntoList(ListField& list, const std::vector<std::string>& items, const std::string& text) {
    const int index = listIndexForTypedText(items, text);
    if (index >= 0)
        list.setIndex(index);
    else
        list.setText(text);
}

}  // namespace

Session::Session(SerialPort& port, EventPump& pump, PortNames names, Options options,
                 std::ostream& out, std::ostream& err)
    : m_options(std::move(options)),
      m_out(out),
      m_err(err),
      m_window(err, m_options.verbose),
      m_core(port, pump, m_window, m_form.fields, std::move(names)) {}

int Session::usage(const std::string& message) {
    m_err << kProgram << consoleTextUtf8(message) << std::endl;
    return kExitUsage;
}

int Session::run() {
    m_core.FormCreate();
    PcSettings& pc = m_core.fields.pc;
    putIntoList(pc.ComboBox16, items::kPcPorts, m_options.port);
    putIntoList(pc.ComboBox17, items::kPcBaud, m_options.baud);
    putIntoList(pc.ComboBox18, items::kPcParity, m_options.parity);
    putIntoList(pc.ComboBox19, items::kPcFlow, m_options.flow);
    std::string error;
    (void)m_core.connection.settingsFromLists(error);
    if (!error.empty()) return usage(error);

    int code = kExitSuccess;
    switch (m_options.command) {
        case Command::Read:
            code = runRead();
            break;
        case Command::Write:
            code = runWrite();
            break;
        case Command::Restore:
            code = runRestore();
            break;
        case Command::ForceRs485:
        case Command::ForceRs422:
            code = runForce();
            break;
        case Command::Discover:
            code = runDiscover();
            break;
    }
    (void)m_core.guarded([this] { m_core.connection.BitBtn5Click(); });
    m_out.flush();
    return code;
}

int Session::outcome(bool completed) const {
    if (!m_window.errors().empty() || m_window.portLost() || !m_core.connection.Connected()) {
        return kExitPort;
    }
    return completed ? kExitSuccess : kExitModem;
}

bool Session::identify() {
    m_core.channel.EnterCommandMode(false);
    if (IdentifyModem(m_core) == 0) {
        m_err << kProgram << "the modem did not answer the identification" << std::endl;
        return false;
    }
    if (!isFamily(m_core.ModemFamily)) return false;
    if (m_core.channel.ExitCommandMode() == 0) {
        m_err << kProgram << "the modem did not answer \"ATCN\"" << std::endl;
        return false;
    }
    return true;
}

bool Session::connect() {
    bool open = false;
    (void)m_core.guarded([this, &open] { open = m_core.connection.BitBtn4Click(); });
    return open;
}

int Session::runRead() {
    if (!connect()) return kExitPort;
    bool completed = false;
    (void)m_core.exchange([&] { completed = BitBtn7Click(m_core); });
    const int code = outcome(completed);
    if (code != kExitSuccess) return code;
    if (m_options.json)
        m_out << settingsJson(m_core).dump(2) << "\n";
    else
        m_out << settingsText(m_core);
    return code;
}

int Session::runWrite() {
    std::ifstream in(m_options.file, std::ios::binary);
    if (!in) return usage("cannot read " + m_options.file);
    const nlohmann::json file = nlohmann::json::parse(in, nullptr, false);
    if (file.is_discarded()) return usage(m_options.file + " holds no valid JSON");
    std::string error;
    const std::int32_t family = fileFamily(file, error);
    if (family == 0) return usage(m_options.file + ": " + error);
    {
        // Everything that can be wrong with the file is found before the port opens.
        PlainForm scratch;
        error = loadSettings(file, scratch.fields, family);
        if (!error.empty()) return usage(m_options.file + ": " + error);
    }

    bool completed = false;
    bool refused = false;
    if (!connect()) return kExitPort;
    (void)m_core.exchange([&] {
        if (!identify()) return;
        if (m_core.ModemFamily != family) {
            refused = true;
            error = m_options.file + " holds settings of the " + familyName(family) +
                    " family, but the modem is of the " + familyName(m_core.ModemFamily) +
                    " family: nothing written";
            return;
        }
        (void)loadSettings(file, m_core.fields, family);
        showPanel(m_core, family);
        error = unsafeCommandMessage(m_core, false);
        if (!error.empty()) {
            refused = true;
            error = m_options.file + ": " + error;
            return;
        }
        completed = BitBtn8Click(m_core);
    });
    if (refused) {
        const int code = outcome(true);
        return code == kExitSuccess ? usage(error) : code;
    }
    return outcome(completed);
}

int Session::runRestore() {
    bool completed = false;
    if (!connect()) return kExitPort;
    (void)m_core.exchange([&] {
        // A read first, as in the window: the fields that a restore writes as
        // they stand (flow control) then hold the modem's own values.
        if (!BitBtn7Click(m_core)) return;
        completed = BitBtn9Click(m_core);
    });
    return outcome(completed);
}

int Session::runForce() {
    const bool rs485 = m_options.command == Command::ForceRs485;
    const bool family920 = m_options.family == 920;
    bool completed = false;
    if (!connect()) return kExitPort;
    (void)m_core.exchange([&] {
        if (rs485) {
            completed = family920 ? ForceRS485mode920MHzradiomodems1Click(m_core)
                                  : ForceRS485mode1Click(m_core);
        } else {
            completed = family920 ? ForceRS422mode920MHzradiomodems1Click(m_core)
                                  : ForceRS422mode1Click(m_core);
        }
    });
    return outcome(completed);
}

int Session::runDiscover() {
    bool found = false;
    if (!connect()) return kExitPort;
    (void)m_core.exchange([&] { found = AutoDiscoverRadioModemBaudParity1Click(m_core); });
    const bool read = found && m_window.sawMessage("Reading modem settings complete!");
    const int code = outcome(read);
    if (found && code != kExitPort) {
        const PcSettings& pc = m_core.fields.pc;
        m_out << "PC Baud Rate: " << pc.ComboBox17.text() << "\n"
              << "PC Parity: " << pc.ComboBox18.text() << "\n";
        if (read) m_out << settingsText(m_core);
    }
    return code;
}

int runCommandLine(const std::vector<std::string>& args, SerialPort& port, EventPump& pump,
                   const PortNames& names, const TickHook& hookTick, std::ostream& out,
                   std::ostream& err) {
    const Parsed parsed = parseArguments(args);
    if (parsed.help) {
        out << usageText();
        return kExitSuccess;
    }
    if (!parsed.options) {
        err << kProgram << parsed.error << "\n" << usageText();
        return kExitUsage;
    }
    Session session(port, pump, names, *parsed.options, out, err);
    hookTick([&session] { session.tick(); });
    const int code = session.run();
    hookTick({});
    return code;
}

}  // namespace vextan::cli
