#pragma once

#include <string>
#include <string_view>
#include <vector>

// The rules of the panel fields, once, for the widgets and for the plain fields.

namespace vextan {

/// Text of a hex field with `positions` positions (4, 8 or 32) after `text` was set:
/// a leading "0x" of the text takes the place of the fixed "0x", the following
/// characters fill the positions from the left, positions left over stay blank
/// (a space) and characters beyond the last position are dropped. A position
/// takes an ASCII letter or digit; any other character leaves it blank.
std::string hexFieldLayOver(std::string_view text, int positions);

/// The initial text of a hex field: "0x" and `positions` blanks.
std::string hexFieldBlank(int positions);

/// Index of the item that a typed list text selects: the item equal to the text,
/// or -1 when none is.
int listIndexForText(const std::vector<std::string>& items, std::string_view text);

/// Index of the item that an operator's typed text in a PC settings list stands
/// for: equal to an item when case and surrounding blanks are ignored, else -1.
int listIndexForTypedText(const std::vector<std::string>& items, std::string_view text);

}  // namespace vextan
