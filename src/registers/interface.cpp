#include <array>
#include <cstdint>

#include "registers/exchange.h"
#include "registers/registers.h"

namespace vextan {

namespace {

struct PairValues {
    std::uint8_t first;
    std::uint8_t second;
};

/// D6 and D7 of each item of the 2.4 GHz and 868 MHz flow-control lists, by index.
constexpr std::array<PairValues, 6> kD6D7{{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 7}, {0, 4}}};
/// CS and RT of each item of the 920 MHz flow-control list, by index.
constexpr std::array<PairValues, 4> kCsRt{{{0, 0}, {0, 2}, {3, 0}, {4, 0}}};

/// How a register pair stands for one item of a flow-control list.
struct FlowPair {
    std::string_view firstName;   ///< "ATD6"
    std::string_view secondName;  ///< "ATD7"
    const PairValues* table;
    std::size_t rows;
    /// Rows tested when reading; a pair among none of them reads as `readFallback`.
    std::size_t readRows;
    int readFallback;
};

// A pair the table does not know reads as "NONE"; writing, an unknown index sends
// the pair of index 0.
constexpr FlowPair kFlowD6D7{"ATD6", "ATD7", kD6D7.data(), kD6D7.size(), kD6D7.size(), 0};
// Here the catch-all of a read is the RS422 item, which is also the only row not
// tested; writing, an unknown index sends 0 and 0 like index 0.
constexpr FlowPair kFlowCsRt{"ATCS", "ATRT", kCsRt.data(), kCsRt.size(), kCsRt.size() - 1, 3};

ListField* dataRateList(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.ComboBox3;
        case 868:
            return &f.p868.ComboBox7;
        case 920:
            return &f.p920.ComboBox10;
        default:
            return nullptr;
    }
}

ListField* parityList(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.ComboBox4;
        case 868:
            return &f.p868.ComboBox6;
        case 920:
            return &f.p920.ComboBox11;
        default:
            return nullptr;
    }
}

ListField* flowD6D7List(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.ComboBox12;
        case 868:
            return &f.p868.ComboBox13;
        default:
            return nullptr;
    }
}

std::uint8_t readIndex(Core& core, std::string_view progress, std::string_view command,
                       ListField* list) {
    const auto reply = detail::readExchange(core, progress, command);
    if (!reply) return 0;
    if (list != nullptr) detail::selectIndex(*list, detail::readDecimal(*reply).value);
    return core.channel.RxLineReady;
}

std::optional<WriteCommands> indexWrite(std::string_view progress, std::string_view name,
                                        const ListField* list) {
    if (list == nullptr) return std::nullopt;
    return detail::singleCommand(progress, detail::decimalCommand(name, list->index()));
}

std::uint8_t readPair(Core& core, const FlowPair& pair, ListField* list) {
    const auto first =
        detail::readExchange(core, "Reading flow control...", std::string(pair.firstName) + "\r");
    if (!first) return 0;
    const auto second = detail::readExchange(core, {}, std::string(pair.secondName) + "\r");
    if (!second) return 0;
    const std::uint8_t a = detail::readDecimal(*first).low8;
    const std::uint8_t b = detail::readDecimal(*second).low8;
    int index = pair.readFallback;
    for (std::size_t i = 0; i < pair.readRows; ++i) {
        if (pair.table[i].first == a && pair.table[i].second == b) {
            index = static_cast<int>(i);
            break;
        }
    }
    if (list != nullptr) list->setIndex(index);
    return core.channel.RxLineReady;
}

std::optional<WriteCommands> pairWrite(const FlowPair& pair, const ListField* list) {
    if (list == nullptr) return std::nullopt;
    // The index goes through 8 bits, so no selection (-1) is 255 and not in the table.
    const auto row = static_cast<std::uint8_t>(list->index());
    const PairValues values = row < pair.rows ? pair.table[row] : pair.table[0];
    WriteCommands write;
    write.progress = "Writing flow control...";
    write.commands = {detail::decimalCommand(pair.firstName, values.first),
                      detail::decimalCommand(pair.secondName, values.second)};
    write.logged = write.commands;
    return write;
}

}  // namespace

namespace detail {

std::optional<WriteCommands> buildInterfaceWrite(const Fields& fields, std::int32_t family,
                                                 RegisterWrite write) {
    switch (write) {
        case RegisterWrite::DataRate:
            return indexWrite("Writing interface data rate...", "ATBD",
                              dataRateList(fields, family));
        case RegisterWrite::Parity:
            return indexWrite("Writing parity...", "ATNB", parityList(fields, family));
        case RegisterWrite::FlowControlD6D7:
            return pairWrite(kFlowD6D7, flowD6D7List(fields, family));
        case RegisterWrite::FlowControlCsRt:
            return pairWrite(kFlowCsRt, &fields.p920.ComboBox15);
        default:
            return std::nullopt;
    }
}

}  // namespace detail

std::uint8_t ReadDataRate(Core& core) {
    return readIndex(core, "Reading interface data rate...", "ATBD\r",
                     dataRateList(core.fields, core.ModemFamily));
}

std::uint8_t WriteDataRate(Core& core) { return detail::runWrite(core, RegisterWrite::DataRate); }

std::uint8_t ReadParity(Core& core) {
    return readIndex(core, "Reading parity...", "ATNB\r",
                     parityList(core.fields, core.ModemFamily));
}

std::uint8_t WriteParity(Core& core) { return detail::runWrite(core, RegisterWrite::Parity); }

std::uint8_t ReadFlowControlD6D7(Core& core) {
    return readPair(core, kFlowD6D7, flowD6D7List(core.fields, core.ModemFamily));
}

std::uint8_t WriteFlowControlD6D7(Core& core) {
    return detail::runWrite(core, RegisterWrite::FlowControlD6D7);
}

std::uint8_t ReadFlowControlCsRt(Core& core) {
    return readPair(core, kFlowCsRt, &core.fields.p920.ComboBox15);
}

std::uint8_t WriteFlowControlCsRt(Core& core) {
    return detail::runWrite(core, RegisterWrite::FlowControlCsRt);
}

}  // namespace vextan
