/*
 * Turns a request into a plan for a run, giving up at the first thing that does not hold. The
 * template comes first, because the rows of the units file are parsed against it; the record is
 * opened last, so a bad file is refused before a database is contacted. The store opened here only
 * proves that it opens: the plan carries its location.
 */
#include "station/provision_plan.h"

#include <unistd.h>

#include <filesystem>

#include "registers/settings_file.h"
#include "station/crypto.h"
#include "station/store_location.h"
#include "vextan/version.h"

namespace vextan::station {

namespace {

std::string hostName() {
    char name[256] = {};
    // gethostname need not end a shortened name with a null byte; the zeroed array and the byte
    // held back do.
    if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

}  // namespace

Result<ProvisionPlan> planProvision(const PlanRequest& request) {
    ProvisionPlan plan;
    const Result<std::string> text = readSettingsFile(request.templatePath);
    if (!text) return fail(text.error());
    const Result<SettingsFile> templ = parseSettingsFile(*text);
    if (!templ) return fail(request.templatePath + ": " + templ.error());
    if (const Result<void> checked = checkSettingsFile(*templ); !checked) {
        return fail(request.templatePath + ": " + checked.error());
    }
    plan.job.templ = *templ;
    plan.job.templateName = std::filesystem::path(request.templatePath).filename().string();
    // The hash is of the text as read, not of the parsed settings.
    plan.job.templateSha256 = sha256Hex(*text);
    plan.job.again = request.again;
    if (!request.unitsPath.empty()) {
        plan.job.unitsName = std::filesystem::path(request.unitsPath).filename().string();
    }
    plan.job.station = hostName();
    plan.job.version = kVersion;
    if (request.unitsPath.empty()) {
        plan.units = templateOnly(*templ);
        plan.endless = true;
    } else {
        const Result<std::string> units = readSettingsFile(request.unitsPath, "units file");
        if (!units) return fail(units.error());
        const Result<UnitsFile> parsed = parseUnitsFile(*units, *templ);
        if (!parsed) return fail(request.unitsPath + ": " + parsed.error());
        plan.units = *parsed;
    }
    plan.record = request.record.empty() ? defaultStoreLocation() : request.record;
    const auto store = openStore(plan.record);
    if (!store) return fail("the record cannot be opened: " + store.error());
    return plan;
}

}  // namespace vextan::station
