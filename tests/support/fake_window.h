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

    void appendLine(std::string_view line) override { lines.emplace_back(line); }
    void messageBox(std::string_view text) override { messages.emplace_back(text); }
    void errorBox(std::string_view text) override { errors.emplace_back(text); }
    void exchangeRunning(bool on) override { running.push_back(on); }
};

}  // namespace vextan::sim
