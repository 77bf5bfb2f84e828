#include "IniFile.h"

#include "Platform.h"

#include <cerrno>
#include <new>

namespace vorlan::platform {

namespace {

bool SameName(std::string_view a, std::string_view b) { return LowerCase(a) == LowerCase(b); }

// A line of the file as the reader sees it.
struct ParsedLine {
    enum Kind { kOther, kSection, kKey } kind = kOther;
    std::string name;      // the section or key name, trimmed
    std::string rawValue;  // a key's value, trimmed, quotes still on
};

ParsedLine Parse(std::string_view line, bool first) {
    // A file saved by an editor that marks UTF-8 may begin with a byte-order mark; it is not part of a name.
    if (first && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    ParsedLine parsed;
    const std::string text = Trim(line);
    if (text.empty() || text.front() == ';') return parsed;
    if (text.front() == '[') {
        const size_t close = text.find(']');
        if (close != std::string::npos) {
            parsed.kind = ParsedLine::kSection;
            parsed.name = Trim(std::string_view(text).substr(1, close - 1));
        }
        return parsed;
    }
    const size_t equals = text.find('=');
    if (equals == std::string::npos) return parsed;
    parsed.kind = ParsedLine::kKey;
    parsed.name = Trim(std::string_view(text).substr(0, equals));
    parsed.rawValue = Trim(std::string_view(text).substr(equals + 1));
    return parsed;
}

std::string Unquote(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// A value or name must stay on its one line: a line break inside it would write lines of its own into the file.
std::string_view OneLine(std::string_view text) {
    const size_t end = text.find_first_of(std::string_view("\r\n\0", 3));
    return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

IniFile IniFile::FromText(std::string_view text) {
    TextLines split = SplitTextLines(text);
    IniFile ini;
    ini.lines_ = std::move(split.lines);
    ini.lineBreak_ = std::move(split.lineBreak);
    return ini;
}

IniFile IniFile::Load(const std::string& path, FileError* error) {
    FileError problem;
    IniFile ini;
    try {
        std::string bytes;
        if (ReadWholeFile(path, kFileLimit, bytes, problem)) ini = FromText(bytes);
    } catch (const std::bad_alloc&) {
        problem.problem = FileProblem::kUnreadable;
        problem.errorNumber = ENOMEM;
    }
    if (error) *error = problem;
    return ini;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = Parse(lines_[i], i == 0);
        if (line.kind == ParsedLine::kSection) {
            inSection = SameName(line.name, section);
        } else if (line.kind == ParsedLine::kKey && inSection && SameName(line.name, key)) {
            std::string value = Unquote(line.rawValue);
            value.resize(Utf8CutLength(value, kValueLimit));
            return value;
        }
    }
    return std::string(defaultValue.substr(0, Utf8CutLength(defaultValue, kValueLimit)));
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
    const std::string value = ReadString(section, key, "");
    if (value.empty()) return defaultValue;
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // Unsigned arithmetic: a number too big for 32 bits wraps around, as the profile functions' reading does.
    uint32_t number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) number = 0u - number;
    return static_cast<int32_t>(number);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    section = OneLine(section);
    key = OneLine(key);
    value = OneLine(value);
    const std::string newLine = std::string(key) + "=" + std::string(value);

    // The first section of that name takes a new key; a key already in any section of that name is replaced
    // where it stands.
    size_t firstSection = SIZE_MAX;  // index of the header line
    size_t insertAt = SIZE_MAX;      // just after that section's last key line (or its header)
    bool inSection = false;
    bool inFirstSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const ParsedLine line = Parse(lines_[i], i == 0);
        if (line.kind == ParsedLine::kSection) {
            inSection = SameName(line.name, section);
            inFirstSection = inSection && firstSection == SIZE_MAX;
            if (inFirstSection) {
                firstSection = i;
                insertAt = i + 1;
            }
        } else if (line.kind == ParsedLine::kKey && inSection) {
            if (SameName(line.name, key)) {
                // An unchanged value keeps its line exactly as it was, spacing and all; a changed one keeps
                // the key as the file spells it.
                if (line.rawValue != value) lines_[i] = line.name + "=" + std::string(value);
                return;
            }
            if (inFirstSection) insertAt = i + 1;
        }
    }

    if (firstSection != SIZE_MAX) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
        return;
    }
    // A new section goes at the end of the file. The last piece is empty when the text ends with a line
    // break; the new lines go before it, and a file that had no final break gets one, so the new lines end
    // with a break as every line the program writes does.
    if (!lines_.empty() && lines_.back().empty()) lines_.pop_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(newLine);
    lines_.emplace_back();
}

std::string IniFile::ToText() const { return JoinTextLines({lines_, lineBreak_}); }

bool IniFile::Save(const std::string& path, std::string* why) const {
    return ReplaceFileAtomically(path, ToText(), why);
}

}  // namespace vorlan::platform
