#pragma once

#include <string>
#include <string_view>

#include "pc_line.h"

// The window seam. Every text here is Windows-1252 bytes, the character set of the
// modem's replies and of the program's own texts; the widget adapters convert.

namespace vextan {

/// A control that can be shown or hidden (panels, the model label, Connect/Disconnect).
class Control {
public:
    virtual ~Control() = default;
    virtual void setVisible(bool visible) = 0;
    [[nodiscard]] virtual bool isVisible() const = 0;
};

/// A label whose text the program sets (value labels, the model label).
class Label : public Control {
public:
    virtual void setText(std::string_view text) = 0;
    [[nodiscard]] virtual std::string text() const = 0;
};

/// A button whose caption the program may set (the broadcast buttons).
class Button : public Control {
public:
    virtual void setCaption(std::string_view caption) = 0;
    [[nodiscard]] virtual std::string caption() const = 0;
};

/// An editable drop-down list: it holds a selected item or a typed text.
class ListField {
public:
    virtual ~ListField() = default;
    /// Index of the selected item, -1 when none is selected.
    [[nodiscard]] virtual int index() const = 0;
    /// Selects an item; an index outside the list leaves no item selected and the
    /// edit text empty.
    virtual void setIndex(int index) = 0;
    [[nodiscard]] virtual std::string text() const = 0;
    /// False when the edit text holds a character that Windows-1252 cannot carry;
    /// text() shows each such character as "?".
    [[nodiscard]] virtual bool textIsCp1252() const { return true; }
    /// Sets the edit text; a text equal to an item selects that item, any other
    /// text leaves no item selected.
    virtual void setText(std::string_view text) = 0;
    /// Removes every item; the edit text stays, no item is selected.
    virtual void clearItems() = 0;
    virtual void addItem(std::string_view item) = 0;
    [[nodiscard]] virtual int count() const = 0;
    [[nodiscard]] virtual std::string itemText(int index) const = 0;
};

/// A masked hex edit: "0x" followed by a fixed number of positions, always read at
/// full width with blanks as spaces (see field_rules.h for the rules).
class HexField {
public:
    virtual ~HexField() = default;
    [[nodiscard]] virtual std::string text() const = 0;
    virtual void setText(std::string_view text) = 0;
};

/// What procedures need of the main window besides its fields.
class Window {
public:
    virtual ~Window() = default;
    /// Appends one line at the end of the communication window and keeps it in view.
    virtual void appendLine(std::string_view line) = 0;
    /// Modal message box with one OK button; events are pumped while it is open.
    virtual void messageBox(std::string_view text) = 0;
    /// Modal error box for an error that escaped a handler; `text` already has the
    /// full-stop rule applied (see errorBoxText).
    virtual void errorBox(std::string_view text) = 0;
    /// An exchange with the modem started (true) or ended (false): the controls
    /// that would start another one are disabled meanwhile.
    virtual void exchangeRunning(bool running) { (void)running; }
    /// The device went away under the open port; `line`, which names the port
    /// layer's reason, has just been appended to the communication window.
    virtual void portLost(std::string_view line) { (void)line; }
    /// The program set the PC line settings (start-up, discovery, Restore Factory, a
    /// command line): the PC settings lists show `line`, an item a text names (case
    /// and surrounding blanks aside) selected, any other text as typed.
    virtual void showPcLine(const PcLine& line) { (void)line; }
    /// The PC port was opened (true: Disconnect is offered) or closed or lost (false:
    /// Connect is offered).
    virtual void showConnected(bool connected) { (void)connected; }
};

/// The text the error box shows for an error message: a full stop is appended when
/// the last character's code is above that of the full stop (after a letter or a
/// digit, not after a closing bracket).
std::string errorBoxText(std::string_view message);

}  // namespace vextan
