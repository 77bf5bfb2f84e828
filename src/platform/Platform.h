// The program's own small runtime on Linux: path and text rules, printf-style formatting, the tick count, the
// program's own path and its command-line parameters. No Qt, no GL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::platform {

// Paths use "/" on Linux; a folder text ends with "/".
// The name part: the text after the last "/" (all of it when there is none).
std::string ExtractFileName(std::string_view path);
// The folder part, up to and including the last "/" ("" when there is none).
std::string ExtractFilePath(std::string_view path);
// The extension of the name part: from its last "." to the end, dot included; "" when it has none.
std::string ExtractFileExt(std::string_view path);
// Replaces the extension of the name part (a dot in a folder name is not an extension).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// Appends "/" unless the text is empty or already ends with one.
std::string IncludeTrailingSlash(std::string_view folder);

// Only the ASCII letters change.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);
// Removes characters with codes 1 to 32 from both ends.
std::string Trim(std::string_view text);
// Signed decimal.
std::string IntToStr(int32_t value);

// A text file's lines as an editor of it needs them: split at line feeds with the break style of the first
// break kept (CR LF or LF), and an empty last line when the text ends with a break, so joining them gives the
// same bytes back.
struct TextLines {
    std::vector<std::string> lines;
    std::string lineBreak = "\n";
};
TextLines SplitTextLines(std::string_view text);
std::string JoinTextLines(const TextLines& text);

// The length of `text` cut to at most `limit` bytes without splitting a UTF-8 sequence: half a letter at the
// end would show as a replacement mark and make the rest of a file invalid UTF-8. Bytes that are not UTF-8 (a
// file name in another encoding) are cut at the limit as they are.
size_t Utf8CutLength(std::string_view text, size_t limit);

// printf-style formatting as the program's texts use it: "%s" takes a text, "%d" a signed 32-bit integer,
// "%%" a percent sign. The result holds at most 1024 characters.
constexpr size_t kFormatLimit = 1024;
std::string Format(std::string_view format, const std::vector<std::string>& args);
template <typename... Args>
std::string Fmt(std::string_view format, const Args&... args);

// Milliseconds of a monotonic clock, 32 bits; durations are differences in 32-bit arithmetic.
uint32_t GetTickCount();

// The running program's full path (from /proc/self/exe).
std::string ProgramPath();

// Command-line parameters as the program reads them: parameter i (1 on) with one pair of enclosing double
// quotes removed; "" beyond the last. The count stops before the first empty parameter.
class CommandLine {
public:
    CommandLine() = default;
    CommandLine(int argc, const char* const* argv);
    explicit CommandLine(std::vector<std::string> args);  // args[0] is the program
    int ParamCount() const;
    std::string ParamStr(int index) const;

private:
    std::vector<std::string> args_;
};

// ---------------------------------------------------------------------------------------------------------

namespace detail {
inline std::string ToArg(const std::string& s) { return s; }
inline std::string ToArg(std::string_view s) { return std::string(s); }
inline std::string ToArg(const char* s) { return s ? std::string(s) : std::string(); }
inline std::string ToArg(int32_t v) { return IntToStr(v); }
inline std::string ToArg(uint32_t v) { return IntToStr(static_cast<int32_t>(v)); }
}  // namespace detail

template <typename... Args>
std::string Fmt(std::string_view format, const Args&... args) {
    return Format(format, std::vector<std::string>{detail::ToArg(args)...});
}

}  // namespace vorlan::platform
