/*
 * Turns the counts of a link test into output: a text report, a JSON object, a one-line progress
 * text, a CSV of single frames and a pass verdict. The functions share no state and change nothing
 * they are given. Both full reports pass each direction through one helper, with the port names
 * swapped for the way back. Times come in as microseconds and leave as milliseconds or seconds.
 */
#include "link_test/report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace vextan::linktest {
namespace {

// snprintf cuts what does not fit the buffer and still ends it with a zero.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// 12345 us gives "12.3 ms"; a latency that was not measured gives "-".
std::string millis(const std::optional<Micros>& us) {
    return us ? fixed(static_cast<double>(*us) / 1000.0, 1) + " ms" : std::string("-");
}

std::string block(const DirectionReport& d, const std::string& title) {
    std::string out = title + ": sent " + std::to_string(d.sent) + ", received " +
                      std::to_string(d.received) + ", lost " + std::to_string(d.lost) +
                      ", corrupted " + std::to_string(d.corrupted) + ", duplicated " +
                      std::to_string(d.duplicated) + ", out of order " +
                      std::to_string(d.outOfOrder) + " (loss " + fixed(d.lossPercent(), 1) + "%)\n";
    out += "  latency: median " + millis(d.latencyMedian) + ", 95th percentile " +
           millis(d.latencyP95) + ", max " + millis(d.latencyMax) + "\n";
    // A line rate of 0 gives a share of 0 instead of a division by it. At 9600 baud the line
    // carries 7680 data bits a second, so a throughput of 2560 shows as 33%.
    const double share =
        d.lineBitsPerSecond > 0 ? 100.0 * d.throughputBitsPerSecond / d.lineBitsPerSecond : 0;
    out += "  throughput: " + fixed(d.throughputBitsPerSecond / 1000.0, 2) +
           " kbit/s of the line's " + fixed(d.lineBitsPerSecond / 1000.0, 2) + " kbit/s (" +
           fixed(share, 0) + "%)\n";
    return out;
}

nlohmann::ordered_json jsonOf(const DirectionReport& d, std::string_view from,
                              std::string_view to) {
    // The ordered type keeps the keys in the order they are set here.
    nlohmann::ordered_json j;
    j["from"] = from;
    j["to"] = to;
    j["sent"] = d.sent;
    j["received"] = d.received;
    j["lost"] = d.lost;
    j["corrupted"] = d.corrupted;
    j["duplicated"] = d.duplicated;
    j["outOfOrder"] = d.outOfOrder;
    j["lossPercent"] = d.lossPercent();
    // An absent latency becomes null, so that it is not mistaken for a latency of 0.
    const auto ms = [](const std::optional<Micros>& us) -> nlohmann::ordered_json {
        if (!us) return nullptr;
        return static_cast<double>(*us) / 1000.0;
    };
    j["latencyMs"] = {
        {"median", ms(d.latencyMedian)}, {"p95", ms(d.latencyP95)}, {"max", ms(d.latencyMax)}};
    j["throughputBitsPerSecond"] = d.throughputBitsPerSecond;
    j["lineBitsPerSecond"] = d.lineBitsPerSecond;
    return j;
}

}  // namespace

std::string reportText(const Report& report, std::string_view nameA, std::string_view nameB) {
    const std::string a(nameA);
    const std::string b(nameB);
    return block(report.aToB, "A to B (" + a + " to " + b + ")") +
           block(report.bToA, "B to A (" + b + " to " + a + ")");
}

std::string reportJson(const Report& report, std::string_view nameA, std::string_view nameB,
                       bool passedTest) {
    nlohmann::ordered_json j;
    j["aToB"] = jsonOf(report.aToB, nameA, nameB);
    j["bToA"] = jsonOf(report.bToA, nameB, nameA);
    j["elapsedSeconds"] = static_cast<double>(report.elapsed) / 1e6;
    // The caller brings the verdict, since the report does not hold the loss limit.
    j["passed"] = passedTest;
    return j.dump(2) + "\n";
}

std::string progressLine(const Report& report) {
    // Corrupted frames count as lost here: 1 lost and 2 corrupted show as "3 lost".
    const auto part = [](const DirectionReport& d, const char* title) {
        return std::string(title) + ": " + std::to_string(d.sent) + " sent, " +
               std::to_string(d.received) + " received, " + std::to_string(d.lost + d.corrupted) +
               " lost";
    };
    return part(report.aToB, "A to B") + " | " + part(report.bToA, "B to A");
}

std::string framesCsv(const std::vector<FrameRecord>& frames, Micros start) {
    std::string out = "direction,sequence,sent_s,received_s,latency_ms,status\n";
    // Micros is unsigned, so a time before `start` is held at 0 instead of wrapping to a huge
    // value.
    const auto seconds = [start](Micros at) {
        return fixed(static_cast<double>(at - std::min(at, start)) / 1e6, 6);
    };
    for (const FrameRecord& f : frames) {
        out += f.direction == Direction::AtoB ? "A to B," : "B to A,";
        out += std::to_string(f.sequence) + "," + seconds(f.sentAt) + ",";
        if (f.receivedAt) {
            out += seconds(*f.receivedAt) + "," +
                   fixed(static_cast<double>(*f.receivedAt - f.sentAt) / 1000.0, 3) + ",received\n";
        } else {
            // The sent time already ended with a comma; these two leave the received time and
            // latency empty, so the status stays in the sixth column.
            out += ",,missing\n";
        }
    }
    return out;
}

// Each direction is judged alone: 0% and 4% fail a limit of 2%. The small slack lets a loss equal
// to the limit pass despite rounding.
bool passed(const Report& report, double maxLossPercent) {
    return report.aToB.lossPercent() <= maxLossPercent + 1e-9 &&
           report.bToA.lossPercent() <= maxLossPercent + 1e-9;
}

}  // namespace vextan::linktest
