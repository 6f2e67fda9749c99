// The modem model's command parser against arbitrary host bytes.
//
// Input: the first byte picks the modem (its low three bits: 2.4 GHz series 1 to 3,
// 868 MHz, 920 MHz) and how it answers (bits 3-4: answers in pieces of 0 to 3
// bytes; bits 5-6: an added answer delay). The model is then put into command mode
// and the rest goes to it as the host's bytes, back to back, except that 0xFF and a
// byte n is a pause of n times 10 ms (0xFF 0x00 sends 0xFF itself). The host
// follows the modem's baud rate and parity whenever the modem changes them.
//
// Checked: the model settles; what the host receives is exactly the answers, each
// followed by CR; an answer is "OK", "ERROR" or upper-case hex digits; the AES key
// in force never shows in an answer or the saved state, and the exchange log hides
// the value of every key write; every setting stays within what its register takes,
// and the line runs at one of the modem's baud rates.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "emulator/modem.h"

namespace {

using namespace vextan::emulator;

constexpr Micros kMs = 1000;

constexpr std::array<std::uint32_t, 8> kBauds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != ' ') out.push_back(c);
    }
    return out;
}

/// True when a run of 32 hex digits in the text is the key the modem holds.
bool showsKey(const Modem& modem, std::string_view text) {
    const std::string plain = withoutBlanks(text);
    std::size_t run = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        run = isHex(plain[i]) ? run + 1 : 0;
        if (run >= 32 && modem.keyMatches(std::string_view(plain).substr(i + 1 - 32, 32)))
            return true;
    }
    return false;
}

struct Rig {
    explicit Rig(Identity identity) : modem(ModemConfig{std::move(identity)}) {
        modem.hostOpened(0, line());
    }

    Modem modem;
    Micros now = 0;
    std::string received;
    std::size_t exchangesChecked = 0;

    [[nodiscard]] HostLine line() const {
        return {modem.lineFrame().baud, modem.lineFrame().parity};
    }

    void step(Micros t) {
        std::vector<std::uint8_t> out;
        modem.advanceTo(t, out);
        now = std::max(now, t);
        received.append(out.begin(), out.end());
        const Frame frame = modem.lineFrame();
        FUZZ_CHECK(std::find(kBauds.begin(), kBauds.end(), frame.baud) != kBauds.end());
        FUZZ_CHECK(static_cast<unsigned>(frame.parity) <= 4);
        modem.hostLine(now, line());
        checkNewExchanges();
    }

    void runTo(Micros t) {
        for (int guard = 0; guard < 1'000'000; ++guard) {
            const auto next = modem.nextEvent();
            if (!next || *next > t) {
                step(t);
                return;
            }
            FUZZ_CHECK(*next >= now);
            step(*next);
        }
        FUZZ_FAIL("the model never settles");
    }

    void send(std::string_view bytes) {
        if (bytes.empty()) return;
        modem.receive(now, bytes);
    }

    void checkNewExchanges() {
        const auto& log = modem.exchanges();
        for (; exchangesChecked < log.size(); ++exchangesChecked) {
            const Exchange& e = log[exchangesChecked];
            const std::string& a = e.answer;
            const bool hexDigits = !a.empty() && std::all_of(a.begin(), a.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            });
            FUZZ_CHECK(a == "OK" || a == "ERROR" || hexDigits);
            FUZZ_CHECK(!showsKey(modem, a));
            // A line the modem takes as a key write is logged with its value hidden.
            // (Another line is logged as it came, even one that holds the key.)
            const std::string name = e.command.substr(0, 4);
            const bool keyWrite = name.size() == 4 && std::toupper(name[0]) == 'A' &&
                                  std::toupper(name[1]) == 'T' && std::toupper(name[2]) == 'K' &&
                                  std::toupper(name[3]) == 'Y';
            if (keyWrite) {
                FUZZ_CHECK(e.command.find_first_not_of('*', 4) == std::string::npos);
            }
        }
    }
};

Identity identityOf(std::uint8_t pick) {
    switch (pick % 5) {
        case 0:
            return defaultIdentity(Family::Band24, 1);
        case 1:
            return defaultIdentity(Family::Band24, 2);
        case 2:
            return defaultIdentity(Family::Band24, 3);
        case 3:
            return defaultIdentity(Family::Band868);
        default:
            return defaultIdentity(Family::Band920);
    }
}

void checkSettings(const Modem& modem) {
    const Identity& id = modem.identity();
    for (const RegisterDef& reg : registersOf(id.family, id.series)) {
        if (reg.kind != Kind::Setting) continue;
        for (const auto& text : {modem.value(reg.name), modem.savedValue(reg.name)}) {
            FUZZ_CHECK(text.has_value() && !text->empty() && text->size() <= 8);
            FUZZ_CHECK(std::all_of(text->begin(), text->end(), isHex));
            FUZZ_CHECK(reg.accepts(static_cast<std::uint32_t>(std::stoul(*text, nullptr, 16))));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t knobs = data[0];
    Rig rig(identityOf(knobs & 0x07));
    rig.modem.faults().chunkSize = (knobs >> 3) & 0x03;
    rig.modem.faults().chunkGap = rig.modem.faults().chunkSize != 0 ? 3 * kMs : 0;
    constexpr std::array<Micros, 4> kDelays{0, 5 * kMs, 30 * kMs, 300 * kMs};
    rig.modem.faults().replyDelay = kDelays[(knobs >> 5) & 0x03];

    rig.runTo(1100 * kMs);
    rig.send("+++");
    rig.runTo(rig.now + 1500 * kMs);
    FUZZ_CHECK(rig.modem.inCommandMode());
    FUZZ_CHECK(rig.received == "OK\r");

    std::string chunk;
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] != 0xFF) {
            chunk.push_back(static_cast<char>(data[i]));
            continue;
        }
        const std::uint8_t n = i + 1 < size ? data[++i] : 1;
        if (n == 0) {
            chunk.push_back('\xFF');
            continue;
        }
        rig.send(chunk);
        chunk.clear();
        rig.runTo(rig.now + n * 10 * kMs);
    }
    rig.send(chunk);
    // Long enough for the slowest answer to arrive in pieces at 1200 baud.
    rig.runTo(rig.now + 3000 * kMs);

    std::string answers;
    for (const Exchange& e : rig.modem.exchanges()) answers += e.answer + '\r';
    if (rig.received != answers) {
        std::fprintf(stderr, "received %zu bytes, the answers make %zu\n", rig.received.size(),
                     answers.size());
    }
    FUZZ_CHECK(rig.received == answers);
    FUZZ_CHECK(!showsKey(rig.modem, rig.received));
    FUZZ_CHECK(!showsKey(rig.modem, rig.modem.savedState()));
    checkSettings(rig.modem);
    return 0;
}
