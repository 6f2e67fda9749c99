// The command line's export, plan and apply: the settings-as-code loop over the
// core's apply procedures (procedures/apply_settings.h).

#include "cli/apply_commands.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

#include "cli/console_window.h"
#include "cli/session.h"
#include "link/cp1252.h"
#include "registers/failure_text.h"
#include "registers/settings_export.h"

namespace vextan::cli {

namespace {

constexpr std::string_view kProgram = "vextan-cli: ";

/// Why an outcome failed, in words for a report line.
std::string failureOf(const Outcome& outcome) {
    switch (outcome.kind()) {
        case Outcome::Kind::ModemFailed:
            return cp1252ToUtf8(modemFailure(outcome));
        case Outcome::Kind::PortFailed:
        case Outcome::Kind::Refused:
            return outcome.message();
        case Outcome::Kind::Cancelled:
            return "interrupted";
        case Outcome::Kind::Completed:
            break;
    }
    // Reached for Completed, which has no failure to tell.
    return {};
}

/// Writes `text` to `path` whole or not at all: a temporary file beside it, renamed
/// over it once written.
Result<void> writeWhole(const std::string& path, const std::string& text) {
    const std::filesystem::path target(path);
    // In the target's own directory the rename stays within one file system, so it can replace the
    // target in one step. "out/a.json" is written as "out/.a.json.vextan-tmp" first.
    const std::filesystem::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".vextan-tmp");
    {
        // The stream has a scope of its own, so that the file is closed before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        // Pushes the buffered text out now, so that a full disk shows in the test below; the
        // destructor would report nothing.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return fail("cannot write " + path);
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return fail("cannot write " + path);
    }
    return {};
}

}  // namespace

std::string planText(const std::string& port, const SettingsPlan& plan) {
    std::string out = port + ": ";
    const std::size_t n = plan.changes();
    // A plan that does not fit says so whatever its count is; fields marked as changing are still
    // listed below it.
    if (!plan.fits)
        out += "does not fit";
    else if (n == 0)
        out += "no changes";
    else
        out += std::to_string(n) + (n == 1 ? " change" : " changes");
    out += "\n";
    for (const PlannedField& f : plan.fields) {
        if (!f.changes) continue;
        out += "  " + f.caption + " (" + f.key + "): ";
        // For a key, neither f.present nor f.wanted reaches the report, just the fixed phrase.
        out += f.isKey ? std::string(kKeyWillBeSet) : f.present + " -> " + f.wanted;
        out += "\n";
    }
    for (const std::string& warning : plan.warnings) out += "  warning: " + warning + "\n";
    return out;
}

nlohmann::ordered_json planJson(const std::string& port, const SettingsPlan& plan) {
    nlohmann::ordered_json out;
    out["port"] = port;
    out["ok"] = true;
    out["pending"] = plan.pending();
    out["fits"] = plan.fits;
    out["family"] = plan.family;
    out["series"] = plan.series;
    out["model"] = plan.model;
    out["hardware"] = plan.hardware;
    out["firmware"] = plan.firmware;
    out["serial"] = plan.serial;
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    for (const PlannedField& f : plan.fields) {
        if (!f.changes) continue;
        nlohmann::ordered_json change;
        change["field"] = f.key;
        change["caption"] = f.caption;
        if (f.isKey) {
            // Null says that there is no value to show, which an empty string would not make
            // clear.
            change["present"] = nullptr;
            change["new"] = nullptr;
            change["note"] = kKeyWillBeSet;
        } else {
            change["present"] = f.present;
            change["new"] = f.wanted;
        }
        changes.push_back(std::move(change));
    }
    out["changes"] = std::move(changes);
    out["warnings"] = plan.warnings;
    // Set on success too, so that a reader can look at "error" in each object without testing
    // first whether it exists.
    out["error"] = nullptr;
    return out;
}

std::string planFailureText(const std::string& port, const std::string& why) {
    return port + ": failed: " + why + "\n";
}

nlohmann::ordered_json planFailureJson(const std::string& port, const std::string& why) {
    nlohmann::ordered_json out;
    out["port"] = port;
    out["ok"] = false;
    // A failed port carries "pending" as well, so that the same test works on both kinds of
    // object.
    out["pending"] = false;
    out["error"] = why;
    return out;
}

// Reads the modem into the core, makes the text from what the core holds, and writes last. A
// failed read or conversion therefore leaves an existing output file as it was.
int Session::runExport() {
    if (!connect()) return kExitPort;
    const int code = exitCode(m_core.run([this] { return readSettings(m_core); }));
    if (code != kExitSuccess) return code;
    const Result<std::string> text = exportSettingsText(m_core);
    if (!text) {
        m_err << kProgram << "the modem's settings cannot go into a settings file: "
              << consoleTextUtf8(text.error()) << std::endl;
        return kExitModem;
    }
    if (m_options.output.empty()) {
        m_out << *text;
        return kExitSuccess;
    }
    if (const Result<void> written = writeWhole(m_options.output, *text); !written) {
        m_err << kProgram << consoleTextUtf8(written.error()) << std::endl;
        return kExitUsage;
    }
    return kExitSuccess;
}

// Plans one request against each port in turn and goes on after a port that fails, so that one run
// reports on the whole list; only an interrupt ends it early. The exit code is the highest failure
// code met, and a pending change counts only when there was no failure.
int Session::runPlan() {
    const Result<SettingsRequest> request = loadSettingsRequest(m_options.file);
    if (!request) return usage(request.error());
    std::vector<std::string> sourceWarnings;
    if (request->key.kind != KeySource::Kind::Clear) {
        // A plan needs no key, but an apply would refuse a source it cannot read.
        if (const auto key = resolveKey(*request); !key) {
            sourceWarnings.push_back(key.error() + ": apply will refuse the file");
        }
    }
    int failure = kExitSuccess;
    bool pending = false;
    for (const std::string& port : m_options.ports) {
        // A fresh copy of the line options for each port, in which only the port name differs.
        PcLine line = m_options.line;
        line.port = port;
        m_core.connection.setLine(line);
        const auto report = [&](const std::string& why, int code) {
            m_out << (m_options.json ? planFailureJson(port, why).dump() + "\n"
                                     : planFailureText(port, why));
            // Flushed port by port, so that a finished port shows while the next one is still
            // being read.
            m_out.flush();
            failure = std::max(failure, code);
        };
        // Tested ahead of connect(), so that line settings that do not hold give kExitUsage, while
        // a port that does not open gives kExitPort.
        if (const auto settings = m_core.connection.settings(); !settings) {
            report(settings.error(), kExitUsage);
            continue;
        }
        if (!connect()) {
            report("the port could not be opened", kExitPort);
            continue;
        }
        // run() hands back just an Outcome, so the callback leaves the plan here. It is read
        // further down only after the exit code has proved to be kExitSuccess.
        std::optional<PlanResult> planned;
        const Outcome outcome = m_core.run([&] {
            planned = planSettings(m_core, *request);
            return planned->outcome;
        });
        int code = kExitSuccess;
        if (outcome.kind() == Outcome::Kind::Refused) {
            // A refusal with the connection still up counts as a mistake in the request, one
            // without it as a port failure. The code must be worked out before the close() below,
            // after which the two could not be told apart.
            code = m_core.connection.Connected() ? kExitUsage : kExitPort;
        } else {
            code = exitCode(outcome);
        }
        (void)m_core.guarded([this] { m_core.connection.close(); });
        // An interrupt ends the run once the port is closed, with no report entry for this port
        // and without trying the rest.
        if (outcome.kind() == Outcome::Kind::Cancelled) return code;
        if (code != kExitSuccess) {
            report(failureOf(outcome), code);
            continue;
        }
        SettingsPlan plan = planned->plan;
        // The key source belongs to the file and not to a port, so its warning is repeated in the
        // plan of each port that could be read.
        plan.warnings.insert(plan.warnings.end(), sourceWarnings.begin(), sourceWarnings.end());
        // A file of another family cannot be applied there: no drift, a mistake.
        if (!plan.fits) failure = std::max<int>(failure, kExitUsage);
        pending = pending || plan.pending();
        m_out << (m_options.json ? planJson(port, plan).dump() + "\n" : planText(port, plan));
        m_out.flush();
    }
    // If one port has changes pending and another could not be opened, the result is kExitPort,
    // and the pending changes show only in the report.
    if (failure != kExitSuccess) return failure;
    return pending ? kExitPending : kExitSuccess;
}

// Settles the file and the key first, then connects, applies, and prints one line for each field
// written. Warnings and the failure of a field go to m_err, which keeps the list of changes on
// m_out apart from them.
int Session::runApply() {
    const Result<SettingsRequest> request = loadSettingsRequest(m_options.file, m_options.keyFile);
    if (!request) return usage(request.error());
    // A key that cannot be had stops the apply before the port opens.
    const Result<std::optional<std::string>> key = resolveKey(*request);
    if (!key) return usage(key.error());
    if (!connect()) return kExitPort;
    std::optional<ApplyResult> applied;
    const Outcome outcome = m_core.run([&] {
        applied = applySettings(m_core, *request, *key);
        return applied->outcome;
    });
    // Warnings are printed before the outcome is looked at, so a refused or failed apply shows
    // them too. The result is empty when the callback did not get as far as setting it.
    if (applied) {
        for (const std::string& warning : applied->plan.warnings) {
            m_err << kProgram << "warning: " << consoleTextUtf8(warning) << std::endl;
        }
    }
    if (outcome.kind() == Outcome::Kind::Refused) {
        // Asks what exitCode() makes of a run that completed. Only if that is success is the
        // refusal shown as a usage error; otherwise the code it gives takes precedence.
        const int code = exitCode(Outcome::completed());
        return code == kExitSuccess ? usage(outcome.message()) : code;
    }
    // A failure tied to one field, with the port still connected, is reported here under that
    // field's name. A modem failure without a field, or with the connection gone, goes on to
    // exitCode() below.
    if (outcome.kind() == Outcome::Kind::ModemFailed && m_core.connection.Connected() &&
        !applied->failedField.empty()) {
        m_err << "error: " << consoleTextUtf8(applied->failedField + ": " + applied->failure)
              << std::endl;
        if (const std::string unsaved = unsavedNotice(outcome); !unsaved.empty())
            m_err << consoleText(unsaved) << std::endl;
        return kExitModem;
    }
    const int code = exitCode(outcome);
    if (code != kExitSuccess) return code;
    // Lines come out in the order of `written`; the plan supplies the caption and the values for
    // each key. f.present is the value from the plan, so the line reads as old to new, and a key
    // shows only "set".
    for (const std::string& written : applied->written) {
        for (const PlannedField& f : applied->plan.fields) {
            if (f.key != written) continue;
            m_out << consoleTextUtf8(f.caption + " (" + f.key + "): " +
                                     (f.isKey ? std::string("set") : f.present + " -> " + f.wanted))
                  << "\n";
        }
    }
    return kExitSuccess;
}

}  // namespace vextan::cli
