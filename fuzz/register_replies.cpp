// The reply parsers of the register reads.
//
// Input: first a text for readDecimal alone, then the family (and series), then the
// bytes the modem answers to each command of the family's read sequence (a reply
// without a CR is no reply). Every read of the sequence then runs against a
// scripted modem on virtual time.
//
// Checked: readDecimal agrees with a reading by the standard library; a read
// completes exactly when its replies hold a line; after it the field is in a state
// the window can show: a hex field keeps "0x" and its positions, a list's index is
// an item or none (for a decimal reply, the reply's own number when it is an item),
// no field holds a CR; and the writes built from the fields afterwards hold no CR
// before their end.

#include <fuzzer/FuzzedDataProvider.h>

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
#include "registers/commands.h"
#include "registers/core.h"
#include "registers/exchange.h"
#include "registers/plain_form.h"
#include "registers/registers.h"
#include "registers/tables.h"
#include "sim.h"

namespace {

using vextan::detail::Decimal;

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Leading white space, a sign, digits; the value exact up to 12 significant
/// digits and otherwise its first 13 (far beyond any list index); the low 8 bits
/// from the last 8 digits, since 10^8 is a multiple of 256.
Decimal referenceDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    std::string_view digits = text.substr(i, end - i);
    std::string_view significant =
        digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    significant = significant.substr(0, 13);
    std::int64_t value = 0;
    if (!significant.empty()) {
        std::from_chars(significant.data(), significant.data() + significant.size(), value);
    }
    const std::string_view last8 = digits.substr(digits.size() > 8 ? digits.size() - 8 : 0);
    unsigned low = 0;
    if (!last8.empty()) std::from_chars(last8.data(), last8.data() + last8.size(), low);
    low %= 256;
    if (negative) {
        value = -value;
        low = (256 - low) % 256;
    }
    return {value, static_cast<std::uint8_t>(low)};
}

/// The line the command channel makes of these bytes, up to its first NUL: a
/// printable byte starts it, a CR ends it, and 100 bytes without a CR give it up.
std::optional<std::string> lineOf(std::string_view bytes) {
    std::size_t pos = 0;
    for (;;) {
        while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x20) ++pos;
        if (pos == bytes.size()) return std::nullopt;
        const std::size_t cr = bytes.find('\r', pos);
        const std::size_t end = cr == std::string_view::npos ? bytes.size() : cr;
        if (end - pos < vextan::CommandChannel::kLineCapacity) {
            if (cr == std::string_view::npos) return std::nullopt;
            const std::string line(bytes.substr(pos, end - pos));
            return line.substr(0, line.find('\0'));
        }
        pos += vextan::CommandChannel::kLineCapacity;
    }
}

struct Rig {
    vextan::sim::Pump pump;
    vextan::sim::FakeWindow window;
    vextan::PlainForm form;
    vextan::sim::ScriptedPeer peer;
    vextan::Core core{pump.port, pump, window, form.fields,
                      vextan::PortNames("/nonexistent-ports")};

    Rig() {
        pump.setTickHandler([this] { core.channel.Timer1Timer(); });
        pump.setPeer(&peer);
        core.FormCreate();
        FUZZ_CHECK(core.connection.BitBtn4Click());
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
        case ValueKind::Label:
            FUZZ_CHECK(fields.label(row.control).text().find('\r') == std::string::npos);
            break;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    const std::string number = in.ConsumeRandomLengthString(40);
    const Decimal got = vextan::detail::readDecimal(number);
    const Decimal want = referenceDecimal(number);
    FUZZ_CHECK(got.value == want.value && got.low8 == want.low8);

    constexpr std::int32_t kFamilies[] = {24, 868, 920};
    Rig rig;
    rig.core.ModemFamily = in.PickValueInArray(kFamilies);
    rig.core.ModemSeries =
        rig.core.ModemFamily == 24 ? in.ConsumeIntegralInRange<std::uint8_t>(1, 3) : 0;

    const auto sequence = vextan::readSequence(rig.core.ModemFamily);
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
        const std::string& first = replies[reg.firstName() + "\r"];
        const std::string second = reg.secondName().empty() ? "" : replies[reg.secondName() + "\r"];
        const bool lines = lineOf(first) && (reg.secondName().empty() || lineOf(second));

        const vextan::Outcome outcome = vextan::readRegister(rig.core, reg.key);
        // A read completes only on reply lines, and not on every line: a reply that
        // is not of its register's form fails as no reply does.
        if (outcome.isCompleted()) FUZZ_CHECK(lines);
        checkField(rig.core.fields, *row);
        if (outcome.isCompleted() && reg.kind == vextan::ValueKind::ListIndex) {
            const vextan::ListField& list = rig.core.fields.list(row->control);
            const std::int64_t n = referenceDecimal(*lineOf(first)).value;
            FUZZ_CHECK(list.index() == (n >= 0 && n < list.count() ? n : -1));
        }
    }

    for (const vextan::FieldRow* row : vextan::writeSequence(rig.core.ModemFamily)) {
        const auto built = vextan::buildWrite(rig.core.fields, rig.core.ModemFamily, row->reg->key);
        if (!built) continue;
        for (const std::string& command : built->commands) {
            FUZZ_CHECK(!command.empty() && command.back() == '\r');
            FUZZ_CHECK(command.find('\r') == command.size() - 1);
        }
    }
    return 0;
}
