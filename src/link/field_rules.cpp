/*
 * Lays text into fixed-width hex fields and finds the list item a text stands for, either exactly
 * or as loosely typed.
 */
#include "field_rules.h"

#include <algorithm>

#include "text.h"

namespace vextan {

namespace {

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string hexFieldBlank(int positions) {
    return "0x" + std::string(static_cast<std::size_t>(std::max(positions, 0)), ' ');
}

std::string hexFieldLayOver(std::string_view text, int positions) {
    std::string result = hexFieldBlank(positions);
    // Only a lowercase "0x" is taken off: with four positions "0x1F" gives "0x1F" and two blanks,
    // but "0X1F" gives "0x0X1F".
    if (text.substr(0, 2) == "0x") text.remove_prefix(2);
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(positions));
    for (std::size_t i = 0; i < count; ++i) {
        result[2 + i] = isAsciiAlnum(text[i]) ? text[i] : ' ';
    }
    return result;
}

int listIndexForText(const std::vector<std::string>& items, std::string_view text) {
    // With duplicate items the first one wins.
    const auto it = std::find(items.begin(), items.end(), text);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

int listIndexForTypedText(const std::vector<std::string>& items, std::string_view text) {
    const std::string_view wanted = text::trimBlanks(text);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& item = items[i];
        // Sizes are compared first because std::equal reads as many characters from `wanted` as
        // the item has.
        if (item.size() == wanted.size() &&
            std::equal(item.begin(), item.end(), wanted.begin(),
                       [](char a, char b) { return text::upper(a) == text::upper(b); })) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace vextan
