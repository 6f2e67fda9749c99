/*
 * Keeps one table for the whole process, from a resolved device path to the title of the window
 * that holds it, under a single mutex. hold and release change it; withHolder reads it through
 * holderOf to extend a failed open's message.
 */
#include "port_holders.h"

#include <QObject>
#include <filesystem>
#include <map>
#include <mutex>

namespace vextan::app::portholders {
namespace {

std::mutex& guard() {
    static std::mutex m;
    return m;
}

std::map<std::string, QString>& holders() {
    static std::map<std::string, QString> h;
    return h;
}

// A path that cannot be resolved serves as its own key.
std::string key(const std::string& device) {
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(device, ec);
    return ec ? device : resolved.string();
}

}  // namespace

void hold(const std::string& device, const QString& window) {
    if (device.empty()) return;
    const std::lock_guard lock(guard());
    holders()[key(device)] = window;
}

void release(const std::string& device, const QString& window) {
    if (device.empty()) return;
    const std::lock_guard lock(guard());
    const auto at = holders().find(key(device));
    // Only the recorded holder can clear an entry: if A holds a device and B then holds it too,
    // A's later release leaves B's entry.
    if (at != holders().end() && at->second == window) holders().erase(at);
}

QString holderOf(const std::string& device) {
    if (device.empty()) return {};
    const std::lock_guard lock(guard());
    const auto at = holders().find(key(device));
    return at == holders().end() ? QString() : at->second;
}

QString withHolder(const QString& message, const std::string& device, const QString& asking) {
    const QString holder = holderOf(device);
    if (holder.isEmpty() || holder == asking) return message;
    return message + QObject::tr(" This program's %1 window holds the port: close it there first.")
                         .arg(holder);
}

}  // namespace vextan::app::portholders
