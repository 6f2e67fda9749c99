#pragma once

#include <QMetaObject>
#include <string>
#include <string_view>
#include <vector>

#include "link/ui.h"

class QAbstractButton;
class QComboBox;
class QLabel;
class QString;
class QWidget;

// The field seams of link/ui.h over Qt widgets. Each adapter holds a pointer to a
// widget that the window owns and outlives the adapter. Texts cross as
// Windows-1252 bytes; the rules of lists and hex fields come from field_rules.h.

namespace vextan::app {

class HexEdit;

/// Shows or hides a widget. "Visible" is the widget's own flag, as the program set
/// it, whether or not its window is on the screen.
class WidgetControl : public Control {
public:
    explicit WidgetControl(QWidget* widget) : m_widget(widget) {}
    void setVisible(bool visible) override;
    [[nodiscard]] bool isVisible() const override;

private:
    QWidget* m_widget;
};

/// A label whose width follows its text, unless it wraps.
class WidgetLabel : public Label {
public:
    explicit WidgetLabel(QLabel* label) : m_label(label) {}
    void setText(std::string_view text) override;
    [[nodiscard]] std::string text() const override;
    void setVisible(bool visible) override;
    [[nodiscard]] bool isVisible() const override;

private:
    QLabel* m_label;
};

/// A push button whose caption the program sets ("&" marks the access letter,
/// line feeds break the caption into lines).
class WidgetButton : public Button {
public:
    explicit WidgetButton(QAbstractButton* button) : m_button(button) {}
    void setCaption(std::string_view caption) override;
    [[nodiscard]] std::string caption() const override;
    void setVisible(bool visible) override;
    [[nodiscard]] bool isVisible() const override;

private:
    QAbstractButton* m_button;
};

/// An editable drop-down list. What the program sets (an index, a text, the items)
/// gives the index that the plain list of the tests gives; once the operator types
/// or picks, the index follows the text: the item equal to it, or -1 for any other
/// text. The box's own current item is kept in step so that the drop-down opens at
/// the selected item.
class ComboListField : public ListField {
public:
    /// Makes the box's completion case-sensitive, so that completing a typed text
    /// never yields a text that looks like an item but differs from it in case.
    explicit ComboListField(QComboBox* box);
    ~ComboListField() override;
    ComboListField(const ComboListField&) = delete;
    ComboListField& operator=(const ComboListField&) = delete;

    [[nodiscard]] int index() const override;
    void setIndex(int index) override;
    [[nodiscard]] std::string text() const override;
    [[nodiscard]] bool textIsCp1252() const override;
    void setText(std::string_view text) override;
    void clearItems() override;
    void addItem(std::string_view item) override;
    [[nodiscard]] int count() const override;
    [[nodiscard]] std::string itemText(int index) const override;
    /// Every item, as Windows-1252 bytes.
    [[nodiscard]] std::vector<std::string> items() const;

private:
    /// Shows `text` with `index` as the selected item (-1: none).
    void show(int index, const QString& text);

    QComboBox* m_box;
    int m_index = -1;
    /// The operator has typed or picked since the program last set the list.
    bool m_followsText = true;
    QMetaObject::Connection m_typed;
    QMetaObject::Connection m_picked;
};

/// Tightens the letter spacing of a list just enough (at most 1 pixel) that its
/// widest item fits the edit field that the layout gives it; a list whose items fit
/// keeps its font. The flow-control items are the only ones that need it.
void fitItemsToField(QComboBox* box);

/// The width in which a list's edit field shows its text.
int listTextRoom(const QComboBox* box);

/// A hex field over a HexEdit.
class HexEditField : public HexField {
public:
    explicit HexEditField(HexEdit* edit) : m_edit(edit) {}
    [[nodiscard]] std::string text() const override;
    void setText(std::string_view text) override;

private:
    HexEdit* m_edit;
};

}  // namespace vextan::app
