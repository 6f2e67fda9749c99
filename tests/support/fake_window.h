#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "link/ui.h"

namespace vextan::sim {

/// The window seam for tests: records what the operator would see.
class FakeWindow : public Window {
public:
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<bool> running;
    /// Every PC line the program had shown, in order; `pcLine` is the one shown now.
    std::vector<PcLine> pcLines;
    PcLine pcLine;
    /// Disconnect is offered (the port open), else Connect.
    bool connected = false;

    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    void messageBox(std::string_view text) override { messages.emplace_back(text); }
    void errorBox(std::string_view text) override { errors.emplace_back(text); }
    void exchangeRunning(bool on) override { running.push_back(on); }
    void showPcLine(const PcLine& line) override {
        pcLines.push_back(line);
        pcLine = line;
    }
    void showConnected(bool on) override { connected = on; }
};

}  // namespace vextan::sim
