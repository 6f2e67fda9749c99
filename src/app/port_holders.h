#pragma once

#include <QString>
#include <string>

namespace vextan::app {

/// Which of this program's windows holds which serial device, so that a port that
/// will not open because the program itself holds it names the window to close it
/// in. Devices are compared by the file they lead to (a COMn link and its target are
/// one device). Safe to call from any thread.
namespace portholders {

/// `window` (its title, such as "Compare Modems") holds `device` from now on.
void hold(const std::string& device, const QString& window);
/// `device` is no longer held by `window`.
void release(const std::string& device, const QString& window);
/// The window that holds `device`; empty when none of this program's does.
QString holderOf(const std::string& device);
/// `message` as a failed open reported it, followed, when `device` is held by one
/// of this program's windows other than `asking`, by a sentence naming that window.
QString withHolder(const QString& message, const std::string& device, const QString& asking);

}  // namespace portholders
}  // namespace vextan::app
