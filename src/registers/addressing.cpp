/*
 * Reads and writes the modem's network ID, address, encryption and RSSI timer registers through
 * the panel fields of the 24, 868 and 920 families. Small lookup functions map a register and a
 * family to its control, or to null where the family has none. The reads send their command at
 * once and put the reply into that control. The writes only pass an enumerator to the shared
 * runWrite, while buildAddressingWrite turns such an enumerator and the current field contents
 * into command texts without sending anything.
 */
#include <string>

#include "registers/exchange.h"
#include "registers/registers.h"

namespace vextan {

namespace {

// The lookups return a pointer to the live control, not a copy, so readHex can change the panel
// through it. Null stands for a family without this register or an unknown family code, and
// callers must test for it.
HexField* networkIdField(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.MaskEdit2;
        case 868:
            return &f.p868.MaskEdit5;
        case 920:
            return &f.p920.MaskEdit10;
        default:
            return nullptr;
    }
}

// The 920 family has no high and low halves; its destination is one register, found by
// destinationAddressField.
HexField* destinationHighField(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.MaskEdit1;
        case 868:
            return &f.p868.MaskEdit6;
        default:
            return nullptr;
    }
}

HexField* destinationLowField(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.MaskEdit3;
        case 868:
            return &f.p868.MaskEdit7;
        default:
            return nullptr;
    }
}

HexField* sourceAddressField(const Fields& f, std::int32_t family) {
    return family == 24 ? &f.p24.MaskEdit4 : nullptr;
}

// Counterpart of the high and low pair: only 920 has this field, so for each family either this
// lookup or the pair gives null.
HexField* destinationAddressField(const Fields& f, std::int32_t family) {
    return family == 920 ? &f.p920.MaskEdit11 : nullptr;
}

HexField* keyField(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.MaskEdit9;
        case 868:
            return &f.p868.MaskEdit8;
        default:
            return nullptr;
    }
}

// Encryption is chosen from a list rather than typed, so it cannot go through readHex and
// hexWrite, which work on hex fields.
ListField* encryptionList(const Fields& f, std::int32_t family) {
    switch (family) {
        case 24:
            return &f.p24.ComboBox8;
        case 868:
            return &f.p868.ComboBox9;
        default:
            return nullptr;
    }
}

/// The modem answers a hex register as bare text; the field shows it behind "0x"
/// as it came, and keeps only as many characters as it has positions.
std::uint8_t readHex(Core& core, std::string_view progress, std::string_view command,
                     HexField* field) {
    // Without a reply the function leaves before touching the field, so the old text stays visible
    // and the caller gets 0.
    const auto reply = detail::readExchange(core, progress, command);
    if (!reply) return 0;
    // A family without the field still has the exchange carried out; only the display is skipped,
    // and the return value is the same as with a field.
    if (field != nullptr) field->setText("0x" + *reply);
    return core.channel.RxLineReady;
}

/// The field's text without its "0x", every position and blank as it stands.
std::optional<WriteCommands> hexWrite(std::string_view progress, std::string_view name,
                                      std::string_view noReplyMessage, const HexField* field) {
    // A null field means the family lacks the register, and it is passed on as an empty optional
    // so that no command text is made up for it.
    if (field == nullptr) return std::nullopt;
    const std::string text = field->text();
    // Drops the two prefix characters, so "0x12AB" gives "12AB". The size test keeps substr in
    // range, since it throws when the start lies beyond the end of a shorter text.
    const std::string value = text.size() > 2 ? text.substr(2) : std::string();
    WriteCommands write = detail::singleCommand(progress, std::string(name) + value + "\r");
    write.noReplyMessage = noReplyMessage;
    return write;
}

}  // namespace

namespace detail {

// An empty result has two causes that the caller cannot tell apart here: the family has no control
// for the register, or the enumerator is not one of the registers handled in this switch. A new
// register needs a case here, or it falls to the default and yields nothing.
std::optional<WriteCommands> buildAddressingWrite(const Fields& fields, std::int32_t family,
                                                  RegisterWrite write) {
    switch (write) {
        case RegisterWrite::NetworkId:
            return hexWrite("Writing network ID...", "ATID", "Error writing network ID!",
                            networkIdField(fields, family));
        case RegisterWrite::DestinationHigh:
            return hexWrite("Writing destination address high...", "ATDH",
                            "Error writing destination address high!",
                            destinationHighField(fields, family));
        case RegisterWrite::DestinationLow:
            return hexWrite("Writing destination address low...", "ATDL",
                            "Error writing destination address low!",
                            destinationLowField(fields, family));
        case RegisterWrite::SourceAddress:
            return hexWrite("Writing source address...", "ATMY", "Error writing source address!",
                            sourceAddressField(fields, family));
        case RegisterWrite::DestinationAddress:
            return hexWrite("Writing destination address...", "ATDT", "Error destination address!",
                            destinationAddressField(fields, family));
        case RegisterWrite::EncryptionKey: {
            auto key = hexWrite("Writing AES encryption key...", "ATKY",
                                "Error writing AES encryption key!", keyField(fields, family));
            // Must come before the masking, which reaches into the optional and would be undefined
            // on an empty one.
            if (!key) return std::nullopt;
            // The key goes to the modem and nowhere else: the communication window
            // gets one "*" for each of its characters.
            std::string& logged = key->logged.front();
            // Index 4 is the first character after "ATKY", and the bound leaves the closing
            // carriage return alone. "ATKY1A2B" plus the return has 9 characters, so positions 4
            // to 7 become stars. Only the logged copy is altered; the command to be sent keeps the
            // real key.
            for (std::size_t i = 4; i + 1 < logged.size(); ++i) logged[i] = '*';
            return key;
        }
        case RegisterWrite::Encryption: {
            const ListField* list = encryptionList(fields, family);
            if (list == nullptr) return std::nullopt;
            // The position in the list is itself the register value, so reordering the list items
            // would change what is sent.
            return singleCommand("Writing AES encryption...",
                                 decimalCommand("ATEE", list->index()));
        }
        case RegisterWrite::RssiTimer:
            // The value is part of the command text and no field is consulted, so this case gives
            // a command whatever the family.
            return singleCommand("Writing RSSI Timer...", "ATRP28\r");
        default:
            return std::nullopt;
    }
}

}  // namespace detail

// The field is looked up from the identified family at each call, so the same function fills a
// different panel once another modem has been identified.
std::uint8_t ReadNetworkId(Core& core) {
    return readHex(core, "Reading network ID...", "ATID\r",
                   networkIdField(core.fields, core.ModemFamily));
}

std::uint8_t WriteNetworkId(Core& core) { return detail::runWrite(core, RegisterWrite::NetworkId); }

std::uint8_t ReadDestinationHigh(Core& core) {
    return readHex(core, "Reading destination address high...", "ATDH\r",
                   destinationHighField(core.fields, core.ModemFamily));
}

std::uint8_t WriteDestinationHigh(Core& core) {
    return detail::runWrite(core, RegisterWrite::DestinationHigh);
}

std::uint8_t ReadDestinationLow(Core& core) {
    return readHex(core, "Reading destination address low...", "ATDL\r",
                   destinationLowField(core.fields, core.ModemFamily));
}

std::uint8_t WriteDestinationLow(Core& core) {
    return detail::runWrite(core, RegisterWrite::DestinationLow);
}

std::uint8_t ReadSourceAddress(Core& core) {
    return readHex(core, "Reading source address...", "ATMY\r",
                   sourceAddressField(core.fields, core.ModemFamily));
}

std::uint8_t WriteSourceAddress(Core& core) {
    return detail::runWrite(core, RegisterWrite::SourceAddress);
}

std::uint8_t ReadDestinationAddress(Core& core) {
    return readHex(core, "Reading destination address...", "ATDT\r",
                   destinationAddressField(core.fields, core.ModemFamily));
}

std::uint8_t WriteDestinationAddress(Core& core) {
    return detail::runWrite(core, RegisterWrite::DestinationAddress);
}

// Mirror of the encryption write: the reply is parsed as a decimal number and used directly as the
// list index. Where the family has no such list, the reply is still awaited but shown nowhere.
std::uint8_t ReadEncryption(Core& core) {
    const auto reply = detail::readExchange(core, "Reading AES encryption...", "ATEE\r");
    if (!reply) return 0;
    if (ListField* list = encryptionList(core.fields, core.ModemFamily)) {
        detail::selectIndex(*list, detail::readDecimal(*reply).value);
    }
    return core.channel.RxLineReady;
}

std::uint8_t WriteEncryption(Core& core) {
    return detail::runWrite(core, RegisterWrite::Encryption);
}

std::uint8_t WriteEncryptionKey(Core& core) {
    return detail::runWrite(core, RegisterWrite::EncryptionKey);
}

std::uint8_t WriteRssiTimer(Core& core) { return detail::runWrite(core, RegisterWrite::RssiTimer); }

}  // namespace vextan
