// Settings files in the INI form: "[Section]" lines and "Key=Value" lines. Lenient where people edit such files
// by hand: section and key names match without regard to case, values come back trimmed of blanks and of one
// pair of enclosing quotes and cut to 255 characters, integers read up to the first character that is not
// part of one (see ReadInteger). A new key is appended at the end of its section (a new section at the end of
// the file), and every other line of the file stays as it was, comments included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class IniFile {
public:
    IniFile() = default;
    // Parses text held in memory (the file's bytes as they are).
    static IniFile FromText(std::string_view text);
    // Reads a file; a missing or unreadable file gives an empty one.
    static IniFile Load(const std::string& path);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Leading blanks, an optional sign and decimal digits, up to the first other character; a value with no
    // digits reads as 0, a missing or empty value as the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    std::string ToText() const;
    // Writes a new file beside the target and renames it into place, so a crash or a full disk never leaves
    // a half-written file. False when anything fails; the old file is then untouched.
    bool Save(const std::string& path) const;

private:
    std::vector<std::string> lines_;  // the file's lines without line breaks
    std::string lineBreak_ = "\n";    // kept as the file had it
};

}  // namespace platform
