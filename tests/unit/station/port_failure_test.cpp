/*
 * Checks what is built for a port that fails before its first unit: recordNotOpened() gives an
 * event and an outcome that share one message, while portFailed() gives the event alone.
 */
#include "station/port_failure.h"

#include <gtest/gtest.h>

#include <string>

// A port that cannot begin: the line its terminal and its tile show, and what its unit
// counts as.

namespace vextan::station {
namespace {

TEST(PortFailure, ARecordThatCannotBeOpenedFailsThePortAtRecordTryingNoModem) {
    const PortFailure failure =
        recordNotOpened("/dev/ttyUSB2", "/srv/vextan/record.db: unable to open database file");

    EXPECT_EQ(failure.event.port, "/dev/ttyUSB2");
    EXPECT_EQ(failure.event.state, PortState::Failed);
    // text() joins the state, the step and the message, and keeps the store's error whole, path
    // included.
    EXPECT_EQ(failure.event.text(),
              "failed at record: the record cannot be opened: /srv/vextan/record.db: unable to "
              "open database file");

    // Set together with the word "failed": having no modem does not change how the outcome is
    // named.
    EXPECT_TRUE(failure.outcome.noModem);
    EXPECT_EQ(outcomeName(failure.outcome), "failed");
    EXPECT_EQ(stepName(failure.outcome.step), "record");
    EXPECT_EQ(failure.outcome.message, failure.event.message);
    EXPECT_FALSE(failure.outcome.row.has_value());
}

TEST(PortFailure, APortThatFailsBeforeItsFirstUnitSaysAtWhichStepAndWhy) {
    const PortEvent event = portFailed("/dev/ttyS0", Step::Open, "the port is gone");
    EXPECT_EQ(event.port, "/dev/ttyS0");
    EXPECT_EQ(event.state, PortState::Failed);
    EXPECT_EQ(event.text(), "failed at open: the port is gone");
}

}  // namespace
}  // namespace vextan::station
