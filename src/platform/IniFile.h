// Settings files in the INI form: "[Section]" lines and "Key=Value" lines. Lenient where people edit such files
// by hand: section and key names match without regard to case, values come back trimmed of blanks and of one
// pair of enclosing quotes, integers read up to the first character that is not part of one (see ReadInteger).
// A new key is appended at the end of its section (a new section at the end of the file), and every other line
// of the file stays as it was, comments included. A value is kept whole up to the system's path limit, so that
// a folder with a long name comes back as it was saved.
#pragma once

#include "Files.h"

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::platform {

class IniFile {
public:
    // The longest value ReadString gives: any path the system can open. A longer one is cut there, never
    // inside a UTF-8 sequence.
    static constexpr size_t kValueLimit = PATH_MAX;
    // A settings file is a few hundred bytes; a larger file than this is not read.
    static constexpr uint64_t kFileLimit = uint64_t(1) << 20;

    IniFile() = default;
    // Parses text held in memory (the file's bytes as they are).
    static IniFile FromText(std::string_view text);
    // Reads a file; a missing or unreadable file gives an empty one, and *error (when given) says why.
    static IniFile Load(const std::string& path, FileError* error = nullptr);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Leading blanks, an optional sign and decimal digits, up to the first other character; a value with no
    // digits reads as 0, a missing or empty value as the default.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

    std::string ToText() const;
    // Replaces the file whole through AtomicFileWriter, so a crash or a full disk never leaves a half-written
    // file. False when anything fails, with the reason in *why when given; the old file is then untouched.
    bool Save(const std::string& path, std::string* why = nullptr) const;

private:
    std::vector<std::string> lines_;  // the file's lines without line breaks
    std::string lineBreak_ = "\n";    // kept as the file had it
};

}  // namespace vorlan::platform
