/*
 * Splits command-line arguments into options and a command word, and checks the values of the
 * serial line settings. Both scanners learn from `valued` which options take a value, so they need
 * the same list, or the value of a split option could be read as the command. nextOption leaves
 * `i` on the last argument it used, and the caller still has to step past that.
 */
#include "cli/arguments.h"

#include <algorithm>

#include "link/text.h"

namespace vextan::cli {

namespace {

bool isValued(std::span<const std::string_view> valued, std::string_view name) {
    return std::find(valued.begin(), valued.end(), name) != valued.end();
}

}  // namespace

Result<Option> nextOption(const std::vector<std::string>& args, std::size_t& i,
                          std::span<const std::string_view> valued) {
    Option option{args[i], std::nullopt};
    // Splits at the first '=' only, so "--file=a=b" has the value "a=b". "--file=" has an empty
    // value, which still counts as given.
    if (const auto eq = option.name.find('='); eq != std::string::npos) {
        option.value = option.name.substr(eq + 1);
        option.name.resize(eq);
    }
    const bool takesValue = isValued(valued, option.name);
    if (takesValue && !option.value) {
        if (i + 1 >= args.size()) return fail(option.name + " needs a value");
        option.value = args[++i];
    }
    if (!takesValue && option.value) return fail(option.name + " takes no value");
    return option;
}

std::optional<std::string> commandWord(const std::vector<std::string>& args,
                                       std::span<const std::string_view> valued) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.starts_with("--")) {
            // "--name=value" is one argument; only the split form has a value of its own to skip.
            if (arg.find('=') == std::string::npos && isValued(valued, arg)) ++i;
            continue;
        }
        if (arg.starts_with("-")) continue;
        return arg;
    }
    return std::nullopt;
}

Result<std::string> parityValue(std::string_view name, const std::string& value) {
    // The upper-case form is what is returned, so "even" gives "EVEN"; the message quotes the
    // value as typed.
    std::string p = text::upper(value);
    if (p != "NONE" && p != "ODD" && p != "EVEN") {
        return fail(std::string(name) + " must be none, odd or even, not " + value);
    }
    return p;
}

Result<std::string> flowValue(std::string_view name, const std::string& value) {
    std::string f = text::upper(value);
    if (f != "NONE" && f != "HARDWARE") {
        return fail(std::string(name) + " must be none or hardware, not " + value);
    }
    return f;
}

Result<bool> takeLineOption(const Option& option, PcLine& line, std::string_view prefix) {
    // False means that the option is not a line setting under this prefix, so the caller can try
    // it elsewhere; an error means that it is one but has a bad value. With the prefix "--",
    // "--parity" leaves "parity" as the setting.
    if (!option.name.starts_with(prefix)) return false;
    const std::string_view setting = std::string_view(option.name).substr(prefix.size());
    const std::string value = option.value.value_or("");
    if (setting == "baud") {
        line.baud = value;
    } else if (setting == "parity") {
        const Result<std::string> parity = parityValue(option.name, value);
        if (!parity) return fail(parity.error());
        line.parity = *parity;
    } else if (setting == "flow") {
        const Result<std::string> flow = flowValue(option.name, value);
        if (!flow) return fail(flow.error());
        line.flow = *flow;
    } else {
        return false;
    }
    return true;
}

}  // namespace vextan::cli
