/*
 * Builds the failure news of a port that stops before its first unit; the case of a record that
 * cannot be opened fills an outcome first and reuses its text for the event.
 */
#include "station/port_failure.h"

#include <utility>

namespace vextan::station {

PortEvent portFailed(const std::string& port, Step step, std::string message) {
    PortEvent event;
    event.port = port;
    event.state = PortState::Failed;
    event.failedAt = step;
    event.message = std::move(message);
    return event;
}

PortFailure recordNotOpened(const std::string& port, const std::string& error) {
    PortFailure failure;
    failure.outcome.noModem = true;
    failure.outcome.step = Step::Record;
    failure.outcome.message = "the record cannot be opened: " + error;
    failure.event = portFailed(port, Step::Record, failure.outcome.message);
    return failure;
}

}  // namespace vextan::station
