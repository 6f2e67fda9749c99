#include "fixture.h"

namespace vextan::test {

FieldState snapshot(const PlainForm& f) {
    FieldState s;
    const auto label = [&s](const char* name, const PlainLabel& l) {
        s[name] = l.text() + (l.isVisible() ? "" : " (hidden)");
    };
    const auto list = [&s](const char* name, const PlainList& l) {
        s[name] = std::to_string(l.index()) + ":" + l.text();
        std::string items;
        for (const std::string& item : l.items()) items += (items.empty() ? "" : "|") + item;
        s[std::string(name) + ".items"] = items;
    };
    const auto hex = [&s](const char* name, const PlainHex& h) { s[name] = h.text(); };

    label("Label37", f.Label37);
    label("Label3", f.Label3);
    label("Label50", f.Label50);
    label("Label4", f.Label4);
    list("ComboBox1", f.ComboBox1);
    hex("MaskEdit2", f.MaskEdit2);
    hex("MaskEdit1", f.MaskEdit1);
    hex("MaskEdit3", f.MaskEdit3);
    hex("MaskEdit4", f.MaskEdit4);
    list("ComboBox2", f.ComboBox2);
    list("ComboBox3", f.ComboBox3);
    list("ComboBox4", f.ComboBox4);
    list("ComboBox12", f.ComboBox12);
    list("ComboBox8", f.ComboBox8);
    hex("MaskEdit9", f.MaskEdit9);

    label("Label33", f.Label33);
    label("Label57", f.Label57);
    label("Label34", f.Label34);
    label("Label43", f.Label43);
    label("Label60", f.Label60);
    hex("MaskEdit5", f.MaskEdit5);
    hex("MaskEdit6", f.MaskEdit6);
    hex("MaskEdit7", f.MaskEdit7);
    list("ComboBox5", f.ComboBox5);
    list("ComboBox7", f.ComboBox7);
    list("ComboBox6", f.ComboBox6);
    list("ComboBox13", f.ComboBox13);
    list("ComboBox9", f.ComboBox9);
    hex("MaskEdit8", f.MaskEdit8);

    label("Label45", f.Label45);
    label("Label64", f.Label64);
    label("Label49", f.Label49);
    list("ComboBox20", f.ComboBox20);
    hex("MaskEdit10", f.MaskEdit10);
    hex("MaskEdit11", f.MaskEdit11);
    list("ComboBox14", f.ComboBox14);
    list("ComboBox10", f.ComboBox10);
    list("ComboBox11", f.ComboBox11);
    list("ComboBox15", f.ComboBox15);
    return s;
}

FieldState changed(const FieldState& before, const FieldState& after) {
    FieldState diff;
    for (const auto& [name, value] : after) {
        const auto it = before.find(name);
        if (it == before.end() || it->second != value) diff[name] = value;
    }
    return diff;
}

}  // namespace vextan::test
