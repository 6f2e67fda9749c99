// The reply parsers of the register reads.
//
// Input: the family (and series), then the bytes the modem answers to each command of the family's
// read sequence (a reply without a CR is no reply). Every read of the sequence then runs against a
// scripted modem on virtual time.
//
// The rule checked, whole: a reply line starts at the first byte of 0x20 or above
// and ends at the CR, every byte between counting (a NUL too). A line longer than
// 99 bytes is no value. Otherwise it is a value only when every byte of it is of its
// register's form and it fits its field: a hex field's hex digits, no more of them
// than the field has positions; an item number of the list's items; a listed text's
// digits, no longer than its longest item; a byte value for each half of a register
// pair; hex digits for a value label. A read of a field that is written back
// completes exactly when its replies are values, and the field then holds them; on
// any other reply it fails and the field keeps what it showed. A value label is only
// shown: its read completes on any reply lines, and the first reply that is no value
// shows as it came, control characters and bytes outside Windows-1252 replaced and cut at
// 40 characters. No field holds a CR, and the writes built from the fields
// afterwards hold no CR before their end.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "check.h"
#include "fake_window.h"
#include "link/port_names.h"
#include "plain_panels.h"
#include "registers/commands.h"
#include "registers/core.h"
#include "registers/exchange.h"
#include "registers/registers.h"
#include "registers/settings_view.h"
#include "registers/tables.h"
#include "sim.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

constexpr std::size_t kLineCap = 99;
constexpr std::size_t kShownCap = 40;

/// The reply line these bytes give: from the first byte of 0x20 or above to the CR,
/// every byte between; none without a CR.
std::optional<std::string> lineOf(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size() && (bytes[pos] == '\r' || bytes[pos] == '\n')) ++pos;
    const std::size_t cr = bytes.find('\r', pos);
    if (pos == bytes.size() || cr == std::string_view::npos) return std::nullopt;
    return std::string(bytes.substr(pos, cr - pos));
}

bool isHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool allOf(std::string_view line, bool hex) {
    if (line.empty() || line.size() > kLineCap) return false;
    for (const char c : line) {
        if (!(hex ? isHexDigit(c) : isDigit(c))) return false;
    }
    return true;
}

/// The decimal number of a line of decimal digits; none when it needs over 64 bits.
std::optional<std::uint64_t> decimalOf(std::string_view line) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end != line.data() + line.size()) return std::nullopt;
    return value;
}

/// Whether `line` is a value of the register of `row`, whose list (if any) is `list`.
bool isValue(const vextan::FieldRow& row, const vextan::Fields& fields, std::string_view line) {
    using vextan::ValueKind;
    const vextan::Register& reg = *row.reg;
    switch (reg.kind) {
        case ValueKind::Hex:
            return allOf(line, true) && line.size() <= static_cast<std::size_t>(reg.positions);
        case ValueKind::ListIndex: {
            if (!allOf(line, false)) return false;
            const auto n = decimalOf(line);
            return n && *n < static_cast<std::uint64_t>(fields.list(row.control).count());
        }
        case ValueKind::ListText: {
            if (!allOf(line, reg.textDigits == vextan::Digits::Hex)) return false;
            std::size_t longest = 0;
            for (const std::string& item : *row.items) longest = std::max(longest, item.size());
            return line.size() <= longest;
        }
        case ValueKind::RegisterPair: {
            if (!allOf(line, false)) return false;
            const auto n = decimalOf(line);
            return n && *n <= 255;
        }
        case ValueKind::Label:
            // A label converted to a figure may have "0x" before its digits.
            if (reg.show != nullptr && line.size() > 2 && line.size() <= kLineCap &&
                line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) {
                line.remove_prefix(2);
            }
            // A label whose register gives positions (each half of the serial
            // number) holds no more hex digits than that.
            return allOf(line, true) &&
                   (reg.positions == 0 || line.size() <= static_cast<std::size_t>(reg.positions));
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return false;
}

/// A reply that is no value, as a label shows it.
std::string shownAsCame(std::string_view line) {
    std::string shown(line.substr(0, kShownCap));
    for (char& c : shown) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 ||
            b == 0x9D) {
            c = '?';
        }
    }
    // A text cut for showing says so, so that it never passes for the whole.
    if (line.size() > kShownCap) shown += " (cut)";
    return shown;
}

/// The text a field shows, whatever its kind.
std::string fieldText(const vextan::Fields& fields, const vextan::FieldRow& row) {
    using vextan::ValueKind;
    switch (row.reg->kind) {
        case ValueKind::Hex:
            return fields.hex(row.control).text();
        case ValueKind::ListIndex:
        case ValueKind::ListText:
        case ValueKind::RegisterPair: {
            const vextan::ListField& list = fields.list(row.control);
            return list.text() + "#" + std::to_string(list.index());
        }
        case ValueKind::Label:
            return fields.label(row.control).text();
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return {};
}

struct Rig {
    vextan::sim::Pump pump;
    vextan::sim::FakeWindow window;
    vextan::PlainPanels form;
    vextan::sim::ScriptedPeer peer;
    vextan::Core core{pump.port, pump, window, form.fields,
                      vextan::PortNames("/nonexistent-ports")};

    Rig() {
        pump.setTickHandler([this] { core.channel.onTick(); });
        pump.setPeer(&peer);
        core.startUp();
        FUZZ_CHECK(core.connection.open());
    }
};

void checkField(const vextan::Fields& fields, const vextan::FieldRow& row) {
    using vextan::ValueKind;
    const vextan::Register& reg = *row.reg;
    switch (reg.kind) {
        case ValueKind::Hex: {
            const std::string text = fields.hex(row.control).text();
            FUZZ_CHECK(text.size() == static_cast<std::size_t>(reg.positions) + 2);
            FUZZ_CHECK(text.starts_with("0x"));
            FUZZ_CHECK(text.find('\r') == std::string::npos);
            break;
        }
        case ValueKind::ListIndex:
        case ValueKind::ListText:
        case ValueKind::RegisterPair: {
            const vextan::ListField& list = fields.list(row.control);
            FUZZ_CHECK(list.index() >= -1 && list.index() < list.count());
            if (list.index() >= 0) FUZZ_CHECK(list.text() == list.itemText(list.index()));
            FUZZ_CHECK(list.text().find('\r') == std::string::npos);
            break;
        }
        case ValueKind::Label: {
            const std::string text = fields.label(row.control).text();
            for (const char c : text) {
                const auto b = static_cast<unsigned char>(c);
                FUZZ_CHECK(b >= 0x20 && b != 0x7F);
            }
            break;
        }
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    constexpr std::int32_t kFamilies[] = {24, 868, 920};
    Rig rig;
    rig.core.modemFamily = in.PickValueInArray(kFamilies);
    rig.core.modemSeries =
        rig.core.modemFamily == 24 ? in.ConsumeIntegralInRange<std::uint8_t>(1, 3) : 0;

    const auto sequence = vextan::readSequence(rig.core.modemFamily);
    std::map<std::string, std::string> replies;
    for (const vextan::FieldRow* row : sequence) {
        for (const std::string& name : {row->reg->firstName(), row->reg->secondName()}) {
            if (name.empty()) continue;
            std::string reply = in.ConsumeRandomLengthString(120);
            if (in.ConsumeBool()) reply += '\r';
            replies[name + "\r"] = reply;
            rig.peer.replies[name + "\r"] = reply;
        }
    }

    for (const vextan::FieldRow* row : sequence) {
        const vextan::Register& reg = *row->reg;
        const vextan::Fields& fields = *rig.core.view;
        const auto first = lineOf(replies[reg.firstName() + "\r"]);
        const bool pair = !reg.secondName().empty();
        const auto second =
            pair ? lineOf(replies[reg.secondName() + "\r"]) : std::optional(std::string());
        const bool label = reg.kind == vextan::ValueKind::Label;
        const bool firstValue = first && isValue(*row, fields, *first);
        const bool secondValue = !pair || (second && isValue(*row, fields, *second));
        const std::string before = fieldText(fields, *row);

        const vextan::Outcome outcome = vextan::readRegister(rig.core, reg.key);
        checkField(fields, *row);
        if (label) {
            // Shown only: any reply lines complete the read.
            FUZZ_CHECK(outcome.isCompleted() == (first && second));
            if (!outcome.isCompleted()) {
                FUZZ_CHECK(fieldText(fields, *row) == before);
            } else if (!firstValue || !secondValue) {
                FUZZ_CHECK(fields.label(row->control).text() ==
                           shownAsCame(firstValue ? *second : *first));
            } else if (reg.show == nullptr) {
                FUZZ_CHECK(fields.label(row->control).text() == *first + *second);
            }
            continue;
        }
        // Written back: a value of the register's form, whole, or a failure.
        FUZZ_CHECK(outcome.isCompleted() == (firstValue && secondValue));
        if (!outcome.isCompleted()) {
            FUZZ_CHECK(fieldText(fields, *row) == before);
            continue;
        }
        switch (reg.kind) {
            case vextan::ValueKind::Hex:
                FUZZ_CHECK(
                    fields.hex(row->control).text() ==
                    "0x" + *first +
                        std::string(static_cast<std::size_t>(reg.positions) - first->size(), ' '));
                break;
            case vextan::ValueKind::ListIndex:
                FUZZ_CHECK(static_cast<std::uint64_t>(fields.list(row->control).index()) ==
                           *decimalOf(*first));
                break;
            case vextan::ValueKind::ListText:
                FUZZ_CHECK(fields.list(row->control).text() == *first);
                break;
            default:
                break;
        }
    }

    // What a write takes: the value that the panel shows after the read.
    const vextan::ModemSettings settings =
        vextan::panelSettings(*rig.core.view, rig.core.modemFamily, rig.core.modemSeries);
    for (const vextan::FieldRow* row : vextan::writeSequence(rig.core.modemFamily)) {
        const auto built = vextan::buildWrite(settings, rig.core.modemFamily, row->reg->key);
        if (!built) continue;
        for (const std::string& command : built->commands) {
            FUZZ_CHECK(!command.empty() && command.back() == '\r');
            FUZZ_CHECK(command.find('\r') == command.size() - 1);
        }
    }
    return 0;
}
