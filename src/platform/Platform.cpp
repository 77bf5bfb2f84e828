#include "Platform.h"

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace vorlan::platform {

namespace {

bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Where the name part of a path begins: just after its last "/".
size_t NameStart(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Where the extension of the name part begins, or npos when the name has no ".".
size_t ExtStart(std::string_view path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < NameStart(path)) return std::string_view::npos;
    return dot;
}

}  // namespace

std::string ExtractFileName(std::string_view path) { return std::string(path.substr(NameStart(path))); }

std::string ExtractFilePath(std::string_view path) { return std::string(path.substr(0, NameStart(path))); }

std::string ExtractFileExt(std::string_view path) {
    const size_t dot = ExtStart(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    const size_t dot = ExtStart(path);
    std::string result(path.substr(0, dot == std::string_view::npos ? path.size() : dot));
    result += ext;
    return result;
}

std::string IncludeTrailingSlash(std::string_view folder) {
    std::string result(folder);
    if (!result.empty() && result.back() != '/') result += '/';
    return result;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return result;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string IntToStr(int32_t value) { return std::to_string(value); }

size_t Utf8CutLength(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text.size();
    size_t cut = limit;
    // Walk back over continuation bytes (10xxxxxx) to the lead byte of the sequence that the cut falls into.
    size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
    if (lead < cut) {
        const auto byte = static_cast<unsigned char>(text[lead]);
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        if (length > 1 && lead + length > cut) cut = lead;
    }
    return cut;
}

std::string Format(std::string_view format, const std::vector<std::string>& args) {
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%' && i + 1 < format.size()) {
            const char conversion = format[i + 1];
            if (conversion == '%') {
                result += '%';
                ++i;
                continue;
            }
            if (conversion == 's' || conversion == 'd') {
                // The arguments arrive as texts (Fmt writes integers in decimal), so both take the next one.
                if (next < args.size()) result += args[next];
                ++next;
                ++i;
                if (result.size() > kFormatLimit) break;
                continue;
            }
        }
        // Any other character, including a "%" that starts no known conversion, stands for itself.
        result += c;
        if (result.size() > kFormatLimit) break;
    }
    result.resize(Utf8CutLength(result, kFormatLimit));
    return result;
}

uint32_t GetTickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

std::string ProgramPath() {
    // readlink does not say whether it cut the path short, so grow the buffer until the path fits with room.
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            // When the program file is replaced while it runs (a package upgrade), the link names the old,
            // deleted file with this mark; the settings and the registration want the path itself.
            constexpr std::string_view kDeleted = " (deleted)";
            struct stat info {};
            if (buffer.ends_with(kDeleted) && lstat(buffer.c_str(), &info) != 0)
                buffer.resize(buffer.size() - kDeleted.size());
            return buffer;
        }
        if (buffer.size() >= (1u << 20)) return std::string();
        buffer.resize(buffer.size() * 2);
    }
}

CommandLine::CommandLine(int argc, const char* const* argv) {
    for (int i = 0; i < argc && argv; ++i) args_.emplace_back(argv[i] ? argv[i] : "");
}

CommandLine::CommandLine(std::vector<std::string> args) : args_(std::move(args)) {}

int CommandLine::ParamCount() const {
    int count = 0;
    while (!ParamStr(count + 1).empty()) ++count;
    return count;
}

std::string CommandLine::ParamStr(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= args_.size()) return std::string();
    const std::string& arg = args_[static_cast<size_t>(index)];
    // The shell's own form of a path with blanks is quoted; one enclosing pair comes off, inner quotes stay.
    if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"') return arg.substr(1, arg.size() - 2);
    return arg;
}

TextLines SplitTextLines(std::string_view text) {
    TextLines result;
    const size_t first = text.find('\n');
    const bool crlf = first != std::string_view::npos && first > 0 && text[first - 1] == '\r';
    if (crlf) result.lineBreak = "\r\n";
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        std::string_view piece =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (crlf && end != std::string_view::npos && !piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        result.lines.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return result;
}

std::string JoinTextLines(const TextLines& text) {
    std::string joined;
    for (size_t i = 0; i < text.lines.size(); ++i) {
        if (i > 0) joined += text.lineBreak;
        joined += text.lines[i];
    }
    return joined;
}

}  // namespace vorlan::platform
