/*
 * Holds the state of panel fields in ordinary members, so code written against the field
 * interfaces can run without a widget toolkit. Labels, buttons and controls return what was last
 * set. The list keeps a text and an index that its setters update together, and the hex field
 * passes each new text through the shared layout rule. No setter notifies anyone of a change.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "field_rules.h"
#include "ui.h"

// Plain implementations of the field interfaces, with the same rules as the widgets.
// Used by the tests and by the command-line front end.

namespace vextan {

class PlainControl : public Control {
public:
    explicit PlainControl(bool visible = true) : m_visible(visible) {}
    void setVisible(bool visible) override { m_visible = visible; }
    [[nodiscard]] bool isVisible() const override { return m_visible; }

private:
    bool m_visible;
};

class PlainLabel : public Label {
public:
    explicit PlainLabel(std::string text = {}, bool visible = true)
        : m_text(std::move(text)), m_visible(visible) {}
    // The characters are copied, so the caller's view need not outlive the call.
    void setText(std::string_view text) override { m_text = text; }
    [[nodiscard]] std::string text() const override { return m_text; }
    void setVisible(bool visible) override { m_visible = visible; }
    [[nodiscard]] bool isVisible() const override { return m_visible; }

private:
    std::string m_text;
    bool m_visible;
};

class PlainButton : public Button {
public:
    explicit PlainButton(std::string caption = {}, bool visible = true)
        : m_caption(std::move(caption)), m_visible(visible) {}
    void setCaption(std::string_view caption) override { m_caption = caption; }
    [[nodiscard]] std::string caption() const override { return m_caption; }
    void setVisible(bool visible) override { m_visible = visible; }
    [[nodiscard]] bool isVisible() const override { return m_visible; }

private:
    std::string m_caption;
    bool m_visible;
};

class PlainList : public ListField {
public:
    PlainList(std::vector<std::string> items, std::string initialText)
        : m_items(std::move(items)),
          m_text(std::move(initialText)),
          m_index(listIndexForText(m_items, m_text)) {}

    [[nodiscard]] int index() const override { return m_index; }
    void setIndex(int index) override {
        if (index >= 0 && index < count()) {
            m_index = index;
            m_text = m_items[static_cast<std::size_t>(index)];
        } else {
            // An index outside the list, such as -1, deselects and also empties the text.
            m_index = -1;
            m_text.clear();
        }
    }
    [[nodiscard]] std::string text() const override { return m_text; }
    void setText(std::string_view text) override {
        m_text = text;
        // A text that matches no item is kept with index -1. Where items repeat, this picks the
        // first, while setIndex can select a later one.
        m_index = listIndexForText(m_items, m_text);
    }
    void clearItems() override {
        m_items.clear();
        // The text stays, so a list emptied and refilled still shows its old text with index -1
        // until setText or setIndex is called.
        m_index = -1;
    }
    // Adding an item leaves the selection alone, even when the item equals the current text.
    void addItem(std::string_view item) override { m_items.emplace_back(item); }
    [[nodiscard]] int count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] std::string itemText(int index) const override {
        return index >= 0 && index < count() ? m_items[static_cast<std::size_t>(index)]
                                             : std::string();
    }
    // The reference shows later changes to the items; clearItems and addItem can invalidate
    // iterators taken from it.
    [[nodiscard]] const std::vector<std::string>& items() const { return m_items; }

private:
    std::vector<std::string> m_items;
    std::string m_text;
    int m_index;
};

class PlainHex : public HexField {
public:
    explicit PlainHex(int positions) : m_positions(positions), m_text(hexFieldBlank(positions)) {}
    [[nodiscard]] std::string text() const override { return m_text; }
    // Each call starts from a blank field and keeps nothing of the earlier text: with four
    // positions, "12" after "ABCD" gives "0x12" and two blanks.
    void setText(std::string_view text) override { m_text = hexFieldLayOver(text, m_positions); }

private:
    int m_positions;
    std::string m_text;
};

}  // namespace vextan
