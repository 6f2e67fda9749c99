#include "gui_fields.h"

#include "registers/tables.h"

namespace vextan::app {

namespace {

/// A getter's answer from the GUI thread.
template <class T, class Get>
T asked(PortThread& thread, Get get) {
    // The closure writes to this local by reference, which relies on ask waiting until the GUI
    // thread has run it; with tell the frame could be gone by then.
    T answer{};
    thread.ask([&answer, &get] { answer = get(); });
    return answer;
}

// It owns neither reference, so the thread and the target have to live as long as the proxy does.
class GuiControl : public Control {
public:
    GuiControl(PortThread& thread, Control& target) : m_thread(thread), m_target(target) {}
    void setVisible(bool visible) override {
        m_thread.tell([this, visible] { m_target.setVisible(visible); });
    }
    [[nodiscard]] bool isVisible() const override {
        return asked<bool>(m_thread, [this] { return m_target.isVisible(); });
    }

private:
    PortThread& m_thread;
    Control& m_target;
};

// Label derives from Control, so this proxy can be kept in m_controls beside the plain ones. It
// does not inherit from GuiControl and therefore forwards the visibility calls itself.
class GuiLabel : public Label {
public:
    GuiLabel(PortThread& thread, Label& target) : m_thread(thread), m_target(target) {}
    void setVisible(bool visible) override {
        m_thread.tell([this, visible] { m_target.setVisible(visible); });
    }
    [[nodiscard]] bool isVisible() const override {
        return asked<bool>(m_thread, [this] { return m_target.isVisible(); });
    }
    void setText(std::string_view text) override {
        // The view may point into a buffer that the caller reuses as soon as setText returns, so
        // the closure carries its own string.
        m_thread.tell([this, copy = std::string(text)] { m_target.setText(copy); });
    }
    [[nodiscard]] std::string text() const override {
        return asked<std::string>(m_thread, [this] { return m_target.text(); });
    }

private:
    PortThread& m_thread;
    Label& m_target;
};

class GuiButton : public Button {
public:
    GuiButton(PortThread& thread, Button& target) : m_thread(thread), m_target(target) {}
    void setVisible(bool visible) override {
        m_thread.tell([this, visible] { m_target.setVisible(visible); });
    }
    [[nodiscard]] bool isVisible() const override {
        return asked<bool>(m_thread, [this] { return m_target.isVisible(); });
    }
    void setCaption(std::string_view caption) override {
        m_thread.tell([this, copy = std::string(caption)] { m_target.setCaption(copy); });
    }
    [[nodiscard]] std::string caption() const override {
        return asked<std::string>(m_thread, [this] { return m_target.caption(); });
    }

private:
    PortThread& m_thread;
    Button& m_target;
};

// Every read is a separate wait for the GUI thread: fetching the count once and then ten item
// texts costs eleven waits. Refilling the list with clearItems and addItem is posted and does not
// wait.
class GuiList : public ListField {
public:
    GuiList(PortThread& thread, ListField& target) : m_thread(thread), m_target(target) {}
    [[nodiscard]] int index() const override {
        return asked<int>(m_thread, [this] { return m_target.index(); });
    }
    void setIndex(int index) override {
        m_thread.tell([this, index] { m_target.setIndex(index); });
    }
    [[nodiscard]] std::string text() const override {
        return asked<std::string>(m_thread, [this] { return m_target.text(); });
    }
    [[nodiscard]] bool textIsCp1252() const override {
        return asked<bool>(m_thread, [this] { return m_target.textIsCp1252(); });
    }
    void setText(std::string_view text) override {
        m_thread.tell([this, copy = std::string(text)] { m_target.setText(copy); });
    }
    void clearItems() override {
        m_thread.tell([this] { m_target.clearItems(); });
    }
    void addItem(std::string_view item) override {
        m_thread.tell([this, copy = std::string(item)] { m_target.addItem(copy); });
    }
    [[nodiscard]] int count() const override {
        return asked<int>(m_thread, [this] { return m_target.count(); });
    }
    [[nodiscard]] std::string itemText(int index) const override {
        return asked<std::string>(m_thread, [this, index] { return m_target.itemText(index); });
    }

private:
    PortThread& m_thread;
    ListField& m_target;
};

// Passes the text through unchanged in both directions, so any rule about width or digits is left
// to the target.
class GuiHex : public HexField {
public:
    GuiHex(PortThread& thread, HexField& target) : m_thread(thread), m_target(target) {}
    [[nodiscard]] std::string text() const override {
        return asked<std::string>(m_thread, [this] { return m_target.text(); });
    }
    void setText(std::string_view text) override {
        m_thread.tell([this, copy = std::string(text)] { m_target.setText(copy); });
    }

private:
    PortThread& m_thread;
    HexField& m_target;
};

}  // namespace

// The row's kind picks both the proxy class and the lookup in widgets, so it has to agree with the
// type under which the control was added there. The proxies are held by unique_ptr because
// m_fields and the posted closures refer to them by address, which must not change when a vector
// grows.
GuiFields::GuiFields(PortThread& thread, const Fields& widgets) {
    for (const ControlRow& row : windowControls()) {
        const std::string name(row.name);
        switch (row.kind) {
            case ControlKind::Control:
                m_fields.add(name, *m_controls.emplace_back(std::make_unique<GuiControl>(
                                       thread, widgets.control(name))));
                break;
            case ControlKind::Label:
                // The vector hands back a Control, so the cast restores the type just created and
                // add receives a Label, not a plain control.
                m_fields.add(name, static_cast<Label&>(*m_controls.emplace_back(
                                       std::make_unique<GuiLabel>(thread, widgets.label(name)))));
                break;
            case ControlKind::Button:
                m_fields.add(name, static_cast<Button&>(*m_controls.emplace_back(
                                       std::make_unique<GuiButton>(thread, widgets.button(name)))));
                break;
            case ControlKind::List:
                m_fields.add(name, *m_lists.emplace_back(
                                       std::make_unique<GuiList>(thread, widgets.list(name))));
                break;
            case ControlKind::Hex:
                m_fields.add(name, *m_hexes.emplace_back(
                                       std::make_unique<GuiHex>(thread, widgets.hex(name))));
                break;
        }
    }
}

void GuiWindow::appendLine(std::string_view line) {
    m_thread.tell([this, text = std::string(line)] { m_window.appendLine(text); });
}

// The closure keeps the bare view because this call waits, so the caller's text still exists while
// the box is open. Posting it with tell would need a string copy, as in appendLine.
void GuiWindow::messageBox(std::string_view text) {
    (void)m_thread.askQuietly([this, text] { m_window.messageBox(text); });
}

void GuiWindow::errorBox(std::string_view text) {
    (void)m_thread.askQuietly([this, text] { m_window.errorBox(text); });
}

void GuiWindow::exchangeRunning(bool running) {
    m_thread.tell([this, running] { m_window.exchangeRunning(running); });
}

// Posted, so the port thread can carry on without waiting for the window to deal with the loss.
void GuiWindow::portLost(std::string_view line) {
    m_thread.tell([this, text = std::string(line)] { m_window.portLost(text); });
}

void GuiWindow::showPcLine(const PcLine& line) {
    // Captured by value: the closure has its own PcLine, and the caller's may change or go away at
    // once.
    m_thread.tell([this, line] { m_window.showPcLine(line); });
}

void GuiWindow::showConnected(bool connected) {
    m_thread.tell([this, connected] { m_window.showConnected(connected); });
}

}  // namespace vextan::app
