// Argument splitting for the conversion commands: positional arguments and the options a command declares,
// in any order; "--" ends the options.
#pragma once

#include "ToolCommon.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vorlan::tool {

// The result of SplitCommandArguments. Options are keyed by their full spelling, such as
// "--textures", exactly as the command declared them.
struct SplitArguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> values;  // "--name" -> its value
    std::set<std::string> flags;                // "--name" given

    // Null when the option was not given. The pointer points into `values`, so it is valid only as
    // long as this object lives. A repeated option keeps its last value, because each occurrence
    // overwrites the map entry.
    const std::string* value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? nullptr : &found->second;
    }
    bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

// `valued` names the options that take a value and `flags` those that take none. Any other
// argument that starts with '-' is refused.
inline SplitArguments SplitCommandArguments(const Arguments& args, const std::vector<std::string>& valued,
                                            const std::vector<std::string>& flags) {
    SplitArguments split;
    bool optionsEnded = false;
    std::string value;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and anything not starting with '-' are positional, so "-" can stand for
        // standard output. After "--", every argument is positional, even "-x".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            split.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        bool known = false;
        for (const std::string& name : valued) {
            // The valued names are tried in order through TakeValue, which fills `value` when the
            // argument is that option. The first match wins.
            if (TakeValue(args, i, name.c_str(), value)) {
                split.values[name] = value;
                known = true;
                break;
            }
        }
        // Flags are tried only when no valued option matched. A flag given twice simply stays in
        // the set.
        for (const std::string& name : flags) {
            if (!known && arg == name) {
                split.flags.insert(name);
                known = true;
            }
        }
        // An undeclared option is a usage error. This includes a negative number given as a
        // positional before "--".
        if (!known) throw UsageError("unknown option " + arg);
    }
    return split;
}

// --key K: the package key, 0 to 255, decimal or 0x hexadecimal.
inline uint8_t ParseKey(const std::string* text) {
    // No --key gives key 0.
    if (!text) return 0;
    unsigned value = 0;
    // The prefix counts as hexadecimal only when something follows it, so a bare "0x" goes to the
    // decimal parser and is refused. Examples: "0x1F" gives 31, "255" gives 255, and "256" or
    // "0x100" are refused.
    const bool hex = text->size() > 2 && (*text)[0] == '0' && ((*text)[1] == 'x' || (*text)[1] == 'X');
    if (!(hex ? ParseNumber(std::string_view(*text).substr(2), value, 16) : ParseNumber(*text, value)) || value > 255)
        throw UsageError("--key takes a number from 0 to 255 (or 0x00 to 0xFF), not '" + *text + "'");
    return static_cast<uint8_t>(value);
}

}  // namespace vorlan::tool
