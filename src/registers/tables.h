#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registers/fields.h"

// The register layer as data: one table per family, one row per field of its panel.
// Everything that knows which register belongs to which control comes from here:
// the register operations and their field selection, the read and write sequences,
// the planned writes of the safe-command check, Restore's factory values, the
// broadcast shortcuts, the settings value (registers/modem_settings.h) and the
// settings files, and the panels that show it. Adding a register to a family is one
// row.

namespace vextan {

/// How a field holds its register's value.
enum class ValueKind {
    Hex,           ///< masked hex field of Register::positions positions, read and written
    ListIndex,     ///< list exchanged as its item number
    ListText,      ///< list exchanged as its text, typed or chosen
    RegisterPair,  ///< list whose item stands for the values of two registers
    Label,         ///< value label, read only
    WriteOnlyKey,  ///< hex field written and never read nor shown (the AES key)
    Fixed,         ///< no field: a fixed value is written
};

/// The characters a read's reply must consist of to be a value of its register.
enum class Digits {
    Hex,      ///< hex digits of either case
    Decimal,  ///< decimal digits
};

/// The values of a register pair for each item of its list, by item number.
struct PairCodes {
    struct Values {
        std::uint8_t first;
        std::uint8_t second;
    };
    std::span<const Values> rows;
    /// Rows a read compares against; a pair among none of them selects `readFallback`.
    std::size_t readRows;
    int readFallback;
};

/// A register (or register pair) as every family has it.
struct Register {
    /// "ATID"; a pair or a two-part value names both: "ATD6D7", "ATSHSL". This is also
    /// the field's key in a settings file.
    std::string_view key = {};
    ValueKind kind = ValueKind::Label;
    /// The field's caption in the window, without its colon.
    std::string_view caption = {};
    /// How a message names the field ("Network ID is too long...").
    std::string_view subject = {};
    /// Progress line of a read; empty for a register that is never read.
    std::string_view readProgress = {};
    /// Progress line of a write; empty for a register that is never written.
    std::string_view writeProgress = {};
    /// Message box when a write gets no reply line; empty for none.
    std::string_view noReplyMessage = {};
    /// Positions of a hex field, "0x" not counted; for a value label, the most hex
    /// digits each of its replies holds (0: up to the reply line's cap).
    int positions = 0;
    /// The item values of a register pair.
    const PairCodes* pair = nullptr;
    /// What a value label shows for a reply; null shows the reply as it came.
    std::string (*show)(std::string_view reply) = nullptr;
    /// The value a Fixed register is written with.
    std::string_view fixedValue = {};
    /// Only one family has the register, and its operations use that family's field
    /// whichever family was identified.
    bool anyFamily = false;
    /// The digits of a list exchanged by text: those its items are written in.
    Digits textDigits = Digits::Hex;
    /// A value label whose reply names the modem's family: unlike the labels that
    /// are only shown, a reply that is no value ends its read.
    bool identifies = false;
    /// Two modems hear each other only when both hold the same value here (the
    /// network ID, the channel, encryption on or off): Compare marks the field, and
    /// pairing copies it.
    bool mustMatch = false;

    /// A value label that is only shown, never written back nor used to decide.
    [[nodiscard]] bool shownOnly() const { return kind == ValueKind::Label && !identifies; }

    /// What a reply to a read of the register must be made of: hex digits for hex
    /// fields and value labels, decimal digits for item numbers and register pairs,
    /// `textDigits` for a list exchanged by text.
    [[nodiscard]] Digits replyDigits() const {
        switch (kind) {
            case ValueKind::ListIndex:
            case ValueKind::RegisterPair:
                return Digits::Decimal;
            case ValueKind::ListText:
                return textDigits;
            default:
                return Digits::Hex;
        }
    }

    /// The first (or only) command name: "ATD6" of "ATD6D7".
    [[nodiscard]] std::string firstName() const { return std::string(key.substr(0, 4)); }
    /// The second command name of a pair or two-part value ("ATD7"); empty otherwise.
    [[nodiscard]] std::string secondName() const {
        return key.size() > 4 ? "AT" + std::string(key.substr(4)) : std::string();
    }
};

/// The value that Restore puts into a field before writing it.
struct FactoryValue {
    enum class Kind { None, Index, Item, Text };
    Kind kind = Kind::None;
    int index = 0;               ///< Index: the item number
    std::string_view text = {};  ///< Item: the item's text; Text: the field's text
};
constexpr FactoryValue factoryIndex(int index) { return {FactoryValue::Kind::Index, index, {}}; }
constexpr FactoryValue factoryItem(std::string_view item) {
    return {FactoryValue::Kind::Item, 0, item};
}
constexpr FactoryValue factoryText(std::string_view text) {
    return {FactoryValue::Kind::Text, 0, text};
}

/// One field of a family's panel.
struct FieldRow {
    const Register* reg;
    /// The control's name in the window description; empty for a Fixed register.
    std::string_view control = {};
    FactoryValue factory = {};
    /// What the family's broadcast shortcut puts into the field; empty for nothing.
    std::string_view broadcast = {};
    /// A list's items, or a label's text, as the window starts.
    const std::vector<std::string>* items = nullptr;
    std::string_view initial = {};
};

/// A list whose items depend on the modem's series: identification puts them into
/// the list of the register `key`.
struct SeriesList {
    std::string_view key;
    const std::vector<std::string>* items;
};

/// A kind of modem of a family, told by the first characters of its hardware
/// version.
struct HardwareType {
    /// The codes a hardware version may begin with, tested in this order.
    std::span<const std::string_view> codes = {};
    /// The series within the family; 0 for a family without series.
    std::uint8_t series = {};
    /// What the window's model label shows.
    std::string_view model = {};
    /// The lists this type shows items of its own in.
    std::span<const SeriesList> lists = {};
};

/// The fixed commands that force a modem's interface mode, each sent with its CR,
/// and the menu items that send them. Families that send the same commands share
/// their items: the window connects an item to the first family that names it, and
/// makes an item that its form does not have.
struct ForceCommands {
    std::span<const std::string_view> rs485 = {};
    std::span<const std::string_view> rs422 = {};
    std::string_view rs485Item = {};
    std::string_view rs422Item = {};
};

/// A modem family: everything the program knows of it, in one place. Identification,
/// the settings file, the command line, force mode, broadcast, Read, Write, Verify,
/// the window's wiring and the help window all take what they need from here.
struct Family {
    /// The family's code: 24, 868 or 920. A settings file names the family by it.
    std::int32_t code = {};
    /// How messages and the command line's help name it: "2.4 GHz".
    std::string_view name = {};
    /// The value of the command line's --family: "24".
    std::string_view option = {};
    /// Its hardware types in the order identification tests them.
    std::span<const HardwareType> hardware = {};
    /// The group box of its panel ("panel24"). A window whose form does not draw
    /// it builds one from the rows, named as the record names its parts.
    std::string_view panel = {};
    /// The panel's broadcast button ("broadcast24Button").
    std::string_view broadcast = {};
    /// The panel's help button ("help24Button") and the help window's page: the resource
    /// (or file) it is loaded from, its scroll area and the label that holds it. A
    /// help window whose form has no such page makes one.
    std::string_view helpButton = {};
    std::string_view helpResource = {};
    std::string_view helpArea = {};
    std::string_view helpText = {};
    /// What its force-mode menu items send.
    ForceCommands force = {};
    /// Its fields in panel order.
    std::span<const FieldRow> rows = {};
    /// The registers that Read Settings reads, in order; each has a row.
    std::span<const Register* const> readOrder = {};
    /// The registers that Write Settings writes, in order; each has a row.
    std::span<const Register* const> writeOrder = {};
};

/// The families in the window's order: the three built in, then any added with
/// FamilyRegistration. Each built-in family's record is a file of its own
/// (family_24.cpp, family_868.cpp, family_920.cpp); the registers that more than one
/// family has are in shared_registers.h.
std::span<const Family> families();

/// Adds a family after the built-in ones for as long as it lives: a family that the
/// program does not ship, for tests. Made before any front end or form that should
/// know it, and ended after them; the record and its tables must outlive it.
class FamilyRegistration {
public:
    explicit FamilyRegistration(const Family& family);
    ~FamilyRegistration();
    FamilyRegistration(const FamilyRegistration&) = delete;
    FamilyRegistration& operator=(const FamilyRegistration&) = delete;

private:
    std::int32_t m_code;
};

/// "24, 868 or 920": the family codes as a message lists them.
std::string familyCodes();

/// The family and hardware type whose code begins `hardwareVersion`; null for
/// another reply.
struct FamilyType {
    const Family* family;
    const HardwareType* type;
};
std::optional<FamilyType> familyTypeOf(std::string_view hardwareVersion);

/// The family of `code`; null for any other code.
const Family* findFamily(std::int32_t code);

/// The rows of the family of `code` in panel order; empty for any other code.
std::span<const FieldRow> familyRows(std::int32_t code);

/// The row of the register `key` in the family of `code`; null when it has none.
const FieldRow* findRow(std::int32_t code, std::string_view key);

/// The row that the operations of register `key` use while the family of `code` is
/// identified: the family's own, or for a register of any family the row of the one
/// family that has it; null when there is none.
const FieldRow* operationRow(std::int32_t code, std::string_view key);

/// The register `key`, whichever family has it; null for an unknown key.
const Register* findRegister(std::string_view key);

/// The rows of a family's read (or write) order, in that order; empty for an
/// unknown code.
std::vector<const FieldRow*> readSequence(std::int32_t code);
std::vector<const FieldRow*> writeSequence(std::int32_t code);

/// A control of the window that the procedures work with, as the window starts.
struct ControlRow {
    std::string_view name;
    ControlKind kind;
    const std::vector<std::string>* items = nullptr;  ///< List
    std::string_view initial = {};  ///< Label: text, List: edit text, Button: caption
    int positions = 0;              ///< Hex
    bool visible = true;
};

/// Every control the procedures work with: the top bar, the PC settings, each
/// panel's group box and broadcast button, and every field of the family tables.
std::vector<ControlRow> windowControls();

/// The kind of control a field of `kind` is.
ControlKind controlKind(ValueKind kind);

/// How a field appears in a settings file: a view of ValueKind.
enum class FieldKind {
    Value,      ///< value label read from the modem; a string, ignored on load
    ListText,   ///< list exchanged as its text; a string, one of the list's items
    ListIndex,  ///< list exchanged as its item index; a number, null for no item
    Hex,        ///< hex field; the hex digits behind "0x"
    Key,        ///< the AES key: never saved, loaded only when the file holds it
};

/// The settings file's view of a field of `kind`.
FieldKind fieldKind(ValueKind kind);

/// Shows the panel of the family of `code` and hides the others, in the window's
/// order; hides every panel for an unknown code.
void showPanel(const Fields& fields, std::int32_t code);

/// True when the panel of some family is shown: a Read Settings (or a settings file)
/// has filled it.
bool panelShown(const Fields& fields);

}  // namespace vextan
