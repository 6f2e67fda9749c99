#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/ui.h"
#include "port_thread.h"
#include "registers/fields.h"

// The window's fields and its window seam as the port thread sees them: each call
// runs on the GUI thread, where the widgets live, through the port thread's calls
// (PortThread::ask and tell). Nothing else of the port thread touches a widget; a
// front end whose fields are no widgets needs none of this.

namespace vextan::app {

/// The fields of a window, each reached through the GUI thread.
class GuiFields {
public:
    /// Adds, for each control of `widgets` named in the family tables, one that
    /// reaches it through `thread`.
    GuiFields(PortThread& thread, const Fields& widgets);
    GuiFields(const GuiFields&) = delete;
    GuiFields& operator=(const GuiFields&) = delete;

    Fields& fields() { return m_fields; }

private:
    /// The controls, labels and buttons.
    std::vector<std::unique_ptr<Control>> m_controls;
    std::vector<std::unique_ptr<ListField>> m_lists;
    std::vector<std::unique_ptr<HexField>> m_hexes;
    Fields m_fields;
};

/// The window seam through the GUI thread: lines are told (the port thread goes on at
/// once, and they keep their order), boxes are asked (the port thread waits for the
/// operator, as a procedure on the GUI thread did).
class GuiWindow : public Window {
public:
    GuiWindow(PortThread& thread, Window& window) : m_thread(thread), m_window(window) {}
    void appendLine(std::string_view line) override;
    void messageBox(std::string_view text) override;
    void errorBox(std::string_view text) override;
    void exchangeRunning(bool running) override;
    void portLost(std::string_view line) override;
    void showPcLine(const PcLine& line) override;
    void showConnected(bool connected) override;

private:
    PortThread& m_thread;
    Window& m_window;
};

}  // namespace vextan::app
