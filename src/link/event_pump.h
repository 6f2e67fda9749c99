#pragma once

namespace vextan {

/// Handles pending events once, blocking until at least one arrives. In the program
/// this is one pass of the Qt event loop (so a wait costs no processor time); in
/// tests it advances a virtual clock to the next event and delivers it.
class EventPump {
public:
    virtual ~EventPump() = default;
    virtual void pumpOnce() = 0;
};

}  // namespace vextan
