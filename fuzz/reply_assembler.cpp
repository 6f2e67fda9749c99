// The reply-line assembler and hexToInt against arbitrary received bytes.
//
// The input is cut into receive events at points the fuzzer chooses. Checked: the
// line state stays within its array; a complete line is a run of received bytes
// that a CR ended (or the first 100 of a longer one), starts with neither CR nor LF
// and holds no CR, every byte kept (a NUL too); how the bytes are cut into events
// changes nothing; a complete line ignores what follows; and both agree with a plain
// reading of the rule (a line starts at the first byte that is neither CR nor LF, ends at CR,
// and keeps at most 100 bytes, the rest up to the CR dropped). hexToInt is compared
// with a conversion by the standard library.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "link/command_channel.h"

namespace {

using vextan::CommandChannel;

class NoPort : public vextan::SerialPort {
public:
    void open(const vextan::LineSettings&) override {}
    void close() override {}
    [[nodiscard]] bool isOpen() const override { return false; }
    void setRts(bool) override {}
    void setDtr(bool) override {}
    void clear(bool, bool) override {}
    std::size_t write(const std::uint8_t*, std::size_t count) override { return count; }
    std::size_t read(std::uint8_t*, std::size_t) override { return 0; }
};

class NoPump : public vextan::EventPump {
public:
    void pumpOnce() override { FUZZ_FAIL("the assembler never waits"); }
};

class NoWindow : public vextan::Window {
public:
    void appendLine(std::string_view) override {}
    void messageBox(std::string_view) override {}
    void errorBox(std::string_view) override {}
};

struct Rig {
    NoPort port;
    NoPump pump;
    NoWindow window;
    CommandChannel channel{port, pump, window};
};

/// The line the rule gives for these bytes, if one is complete: the bytes from the
/// first that is neither CR nor LF to the CR, of which at most the capacity is kept.
std::optional<std::string> expectedLine(std::string_view bytes) {
    std::size_t start = 0;
    while (start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n')) ++start;
    const std::size_t cr = bytes.find('\r', start);
    if (start == bytes.size() || cr == std::string_view::npos) return std::nullopt;
    return std::string(bytes.substr(start, std::min(cr - start, CommandChannel::kLineCapacity)));
}

void checkState(const CommandChannel& c) {
    FUZZ_CHECK(c.rxLineLength() <= CommandChannel::kLineCapacity);
    FUZZ_CHECK(c.rxLineStarted() <= 1 && c.replyReady() <= 1);
    FUZZ_CHECK(!c.replyReady() || c.rxLineStarted());
    FUZZ_CHECK(c.rxLineStarted() || c.rxLineLength() == 0);
    if (c.rxLineStarted()) {
        FUZZ_CHECK(c.rxLineLength() >= 1);
        FUZZ_CHECK(c.rxLine()[0] != '\r' && c.rxLine()[0] != '\n');
    }
    if (c.replyReady()) {
        if (c.rxLineLength() < CommandChannel::kLineCapacity) {
            FUZZ_CHECK(c.rxLine()[c.rxLineLength()] == '\0');
        }
        const std::string_view line(c.rxLine().data(), c.rxLineLength());
        FUZZ_CHECK(line.find('\r') == std::string_view::npos);
        FUZZ_CHECK(c.replyLine() == line);
    }
}

std::uint32_t referenceHex(std::string_view text) {
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    std::size_t digits = 0;
    while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits]))) {
        ++digits;
    }
    // Only the last eight digits fit in 32 bits.
    const std::string_view kept = text.substr(digits > 8 ? digits - 8 : 0, digits > 8 ? 8 : digits);
    std::uint32_t value = 0;
    if (!kept.empty()) {
        const auto result = std::from_chars(kept.data(), kept.data() + kept.size(), value, 16);
        FUZZ_CHECK(result.ec == std::errc{} && result.ptr == kept.data() + kept.size());
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string hexText = in.ConsumeRandomLengthString(24);
    FUZZ_CHECK(CommandChannel::hexToInt(hexText) == referenceHex(hexText));

    // Receive events first, as lengths, then the bytes they carry.
    std::vector<std::size_t> cuts;
    const std::size_t events = in.ConsumeIntegralInRange<std::size_t>(1, 16);
    for (std::size_t i = 0; i < events; ++i)
        cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 300));
    const std::string bytes = in.ConsumeRemainingBytesAsString();
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());

    Rig whole;
    whole.channel.assemble(raw, bytes.size());
    checkState(whole.channel);

    Rig pieces;
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
        const std::size_t n =
            i < cuts.size() ? std::min(cuts[i], bytes.size() - at) : bytes.size() - at;
        const bool wasReady = pieces.channel.replyReady();
        const std::string before(pieces.channel.rxLine().data(), pieces.channel.rxLine().size());
        pieces.channel.assemble(raw + at, n);
        checkState(pieces.channel);
        if (wasReady) {
            // A complete line waits for the next command: later bytes touch nothing.
            FUZZ_CHECK(pieces.channel.replyReady());
            FUZZ_CHECK(std::memcmp(before.data(), pieces.channel.rxLine().data(), before.size()) ==
                       0);
        }
        at += n;
    }

    const CommandChannel& a = whole.channel;
    const CommandChannel& b = pieces.channel;
    FUZZ_CHECK(a.replyReady() == b.replyReady() && a.rxLineStarted() == b.rxLineStarted() &&
               a.rxLineLength() == b.rxLineLength());
    FUZZ_CHECK(std::memcmp(a.rxLine().data(), b.rxLine().data(), a.rxLineLength()) == 0);

    const std::optional<std::string> expected = expectedLine(bytes);
    FUZZ_CHECK((a.replyReady()) == expected.has_value());
    if (expected) {
        FUZZ_CHECK(std::string_view(a.rxLine().data(), a.rxLineLength()) == *expected);
        // Whole up to the CR, or the first kLineCapacity bytes of a longer line.
        FUZZ_CHECK(bytes.find(*expected + '\r') != std::string::npos ||
                   (expected->size() == CommandChannel::kLineCapacity &&
                    bytes.find(*expected) != std::string::npos));
        const std::string line = a.replyLine();
        FUZZ_CHECK(CommandChannel::hexToInt(line) == referenceHex(line));
    }
    return 0;
}
