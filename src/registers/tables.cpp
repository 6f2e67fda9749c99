/*
 * Keeps every family in one static vector and answers all lookups by scanning it in order, so the
 * first match wins. Lookups build on each other: findFamily() finds the record, familyRows() its
 * rows, findRow() one row, and the read and write sequences collect such rows. The window
 * functions walk the same list, so a registered family gets its panel and controls like a built-in
 * one. Returned Family and HardwareType pointers lead into the registry or its tables and must not
 * be used after the family is removed.
 */
#include "registers/tables.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "registers/panel_items.h"
#include "registers/shared_registers.h"

namespace vextan {

namespace {

/// The built-in families, then the registered ones. Room is kept so that a
/// registration does not move the records that pointers already point to.
std::vector<Family>& registry() {
    // Built on the first call, so a registration made during static initialization in another file
    // still finds the built-in families in place.
    static std::vector<Family> all = [] {
        // Adding a family to the program is adding its file and its line here.
        std::vector<Family> v{family24(), family868(), family920()};
        // With three built-in families this asks for a capacity of at least 11, which leaves room
        // for eight registrations.
        v.reserve(v.size() + 8);
        return v;
    }();
    return all;
}

// `order` is a pointer to a member, so one loop serves both the read and the write order. A
// register without a row in the family is left out, so the result holds no null pointers.
std::vector<const FieldRow*> sequence(std::int32_t code,
                                      std::span<const Register* const> Family::*order) {
    std::vector<const FieldRow*> rows;
    const Family* family = findFamily(code);
    if (family == nullptr) return rows;
    for (const Register* reg : family->*order) {
        if (const FieldRow* row = findRow(code, reg->key)) rows.push_back(row);
    }
    return rows;
}

}  // namespace

std::span<const Family> families() { return registry(); }

FamilyRegistration::FamilyRegistration(const Family& family) : m_code(family.code) {
    std::vector<Family>& all = registry();
    // A second family with the same code could never be found, since findFamily() stops at the
    // first, and a push into a full vector would move every record. Throwing here also means that
    // the destructor does not run, so it cannot erase the family that already owns the code.
    if (findFamily(family.code) != nullptr || all.size() == all.capacity()) {
        throw std::logic_error("family " + std::to_string(family.code) + " cannot be added");
    }
    all.push_back(family);
}

FamilyRegistration::~FamilyRegistration() {
    std::vector<Family>& all = registry();
    // Erasing moves the later records down one place, so pointers to them no longer name the same
    // family. End registrations in the reverse order of their making.
    std::erase_if(all, [this](const Family& f) { return f.code == m_code; });
}

std::string familyCodes() {
    std::string out;
    const std::span<const Family> all = families();
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The last separator is " or " and the others are commas: two families give "A or B", four
        // give "A, B, C or D".
        if (i > 0) out += i + 1 == all.size() ? " or " : ", ";
        out += all[i].option;
    }
    return out;
}

std::optional<FamilyType> familyTypeOf(std::string_view hardwareVersion) {
    for (const Family& family : families()) {
        for (const HardwareType& type : family.hardware) {
            for (const std::string_view code : type.codes) {
                // substr() cuts to what is there, so a reply shorter than the code compares
                // unequal instead of throwing. Since the first match wins, a longer code must come
                // before its own prefix: "AB" listed ahead of "ABC" would also take "ABCD".
                if (hardwareVersion.substr(0, code.size()) == code) {
                    return FamilyType{&family, &type};
                }
            }
        }
    }
    return std::nullopt;
}

const Family* findFamily(std::int32_t code) {
    for (const Family& family : families()) {
        if (family.code == code) return &family;
    }
    return nullptr;
}

std::span<const FieldRow> familyRows(std::int32_t code) {
    const Family* family = findFamily(code);
    // An unknown code gives an empty span, so callers can loop without a null check.
    return family != nullptr ? family->rows : std::span<const FieldRow>();
}

const FieldRow* findRow(std::int32_t code, std::string_view key) {
    for (const FieldRow& row : familyRows(code)) {
        if (row.reg->key == key) return &row;
    }
    return nullptr;
}

const FieldRow* operationRow(std::int32_t code, std::string_view key) {
    if (const FieldRow* own = findRow(code, key)) return own;
    const Register* reg = findRegister(key);
    // Without the `anyFamily` test, a register that this family lacks would be served through the
    // field of another family's panel.
    if (reg == nullptr || !reg->anyFamily) return nullptr;
    for (const Family& family : families()) {
        if (const FieldRow* row = findRow(family.code, key)) return row;
    }
    return nullptr;
}

const Register* findRegister(std::string_view key) {
    for (const Family& family : families()) {
        for (const FieldRow& row : family.rows) {
            // Keys are compared by content, so if two families have separate records for one key,
            // the earlier family's record is returned.
            if (row.reg->key == key) return row.reg;
        }
    }
    return nullptr;
}

std::vector<const FieldRow*> readSequence(std::int32_t code) {
    return sequence(code, &Family::readOrder);
}

std::vector<const FieldRow*> writeSequence(std::int32_t code) {
    return sequence(code, &Family::writeOrder);
}

ControlKind controlKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Hex:
        case ValueKind::WriteOnlyKey:
            return ControlKind::Hex;
        case ValueKind::ListIndex:
        case ValueKind::ListText:
        case ValueKind::RegisterPair:
            return ControlKind::List;
        case ValueKind::Label:
            return ControlKind::Label;
        // A Fixed register has no field; windowControls() skips its row by the empty control name
        // before asking for a kind.
        case ValueKind::Fixed:
            break;
    }
    return ControlKind::Control;
}

FieldKind fieldKind(ValueKind kind) {
    switch (kind) {
        case ValueKind::Label:
            return FieldKind::Value;
        case ValueKind::ListText:
            return FieldKind::ListText;
        case ValueKind::ListIndex:
        case ValueKind::RegisterPair:
            return FieldKind::ListIndex;
        case ValueKind::Hex:
            return FieldKind::Hex;
        case ValueKind::WriteOnlyKey:
        case ValueKind::Fixed:
            break;
    }
    return FieldKind::Key;
}

void showPanel(const Fields& fields, std::int32_t code) {
    for (const Family& f : families()) fields.control(f.panel).setVisible(f.code == code);
}

bool panelShown(const Fields& fields) {
    const std::span<const Family> all = families();
    return std::any_of(all.begin(), all.end(),
                       [&fields](const Family& f) { return fields.control(f.panel).isVisible(); });
}

std::vector<ControlRow> windowControls() {
    using C = ControlKind;
    // The model label and each panel's group box start hidden; fields and buttons keep the default
    // of visible. showPanel() later reveals one panel.
    std::vector<ControlRow> controls{
        {"modemModelLabel", C::Label, nullptr, "MODEM", 0, false},
    };
    for (const Family& family : families()) {
        controls.push_back({family.panel, C::Control, nullptr, {}, 0, false});
        for (const FieldRow& row : family.rows) {
            if (row.control.empty()) continue;
            // The values follow the member order of ControlRow. The names, texts and item lists
            // are not copied, so the family's tables must outlive the result.
            controls.push_back({row.control, controlKind(row.reg->kind), row.items, row.initial,
                                row.reg->positions});
        }
        controls.push_back({family.broadcast, C::Button});
    }
    return controls;
}

}  // namespace vextan
