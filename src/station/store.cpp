#include <cstdlib>
#include <string>

#include "station/record.h"
#include "station/store_backends.h"

namespace vextan::station {

std::string defaultStoreLocation() {
    std::string base;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
        base = data;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::string(home) + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/vextan/records.sqlite";
}

Result<std::unique_ptr<RecordStore>> openStore(const std::string& location) {
    if (location.starts_with("postgresql://") || location.starts_with("postgres://")) {
        return openPostgresStore(location);
    }
    return openSqliteStore(location);
}

std::vector<std::string> recordTexts(const Record& r) {
    return {r.serial,         r.family, r.hardware, r.firmware,    r.unit,    r.templateName,
            r.templateSha256, r.fields, r.verify,   r.differences, r.outcome, r.step,
            r.message,        r.port,   r.station,  r.version,     r.started, r.ended};
}

Record recordOf(const std::vector<std::string>& t, std::int64_t id) {
    Record r;
    r.id = id;
    r.serial = t[0];
    r.family = t[1];
    r.hardware = t[2];
    r.firmware = t[3];
    r.unit = t[4];
    r.templateName = t[5];
    r.templateSha256 = t[6];
    r.fields = t[7];
    r.verify = t[8];
    r.differences = t[9];
    r.outcome = t[10];
    r.step = t[11];
    r.message = t[12];
    r.port = t[13];
    r.station = t[14];
    r.version = t[15];
    r.started = t[16];
    r.ended = t[17];
    return r;
}

}  // namespace vextan::station
