// A settings file through the INI reader and writer as the viewer uses them: read every key, write one, turn
// it back into text. The input's first line chooses the key and its new value; the rest is the file.
//
// Checked: a value written is read back as written (from the object and from its text), the other keys read
// the same before and after the write, and a file turned into text and read again gives the same values.
#include "IniFile.h"
#include "Platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace platform = vorlan::platform;

namespace {

struct Key {
    const char* section;
    const char* name;
};
constexpr Key kKeys[] = {
    {"Path", "BODPath"},   {"Path", "TexturePath"},     {"Config", "BackgroundColor"}, {"Config", "ModelType"},
    {"Config", "Light"},   {"Config", "MaterialColor"}, {"Config", "Texture"},         {"Config", "RotateX"},
    {"Config", "RotateY"}, {"Config", "Transparency"},  {"Config", "ViewPosition"},    {"Other", "Key"},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr const char* kDefault = "<default>";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz_ini: %s\n", what.c_str());
    std::abort();
}

constexpr size_t kValueLimit = platform::IniFile::kValueLimit;

// A value the reader gives back unchanged: no blanks or control characters at its ends, no enclosing quotes,
// no line break, within the value limit and not ending inside a UTF-8 sequence.
std::string PlainValue(std::string_view raw) {
    std::string value;
    for (char c : raw) {
        if (value.size() == kValueLimit) break;
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u > 32 && c != '"' && c != '\'') || (u == ' ' && !value.empty())) value += c;
    }
    value.resize(platform::Utf8CutLength(value, kValueLimit));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

void ReadAll(const platform::IniFile& ini, std::string (&values)[kKeyCount], int32_t& colour) {
    for (size_t i = 0; i < kKeyCount; ++i) {
        values[i] = ini.ReadString(kKeys[i].section, kKeys[i].name, kDefault);
        if (values[i].size() > kValueLimit) Fail("value longer than the limit");
    }
    colour = ini.ReadInteger("Config", "BackgroundColor", 12550272);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t firstBreak = input.find('\n');
    const std::string_view command = input.substr(0, firstBreak);
    const std::string_view text =
        firstBreak == std::string_view::npos ? std::string_view() : input.substr(firstBreak + 1);
    const size_t chosen = command.empty() ? 0 : static_cast<unsigned char>(command[0]) % kKeyCount;
    const std::string value = PlainValue(command.substr(command.empty() ? 0 : 1));

    platform::IniFile ini = platform::IniFile::FromText(text);
    std::string before[kKeyCount];
    int32_t colourBefore = 0;
    ReadAll(ini, before, colourBefore);

    // Text and back, untouched: the same values.
    {
        std::string again[kKeyCount];
        int32_t colour = 0;
        ReadAll(platform::IniFile::FromText(ini.ToText()), again, colour);
        for (size_t i = 0; i < kKeyCount; ++i)
            if (again[i] != before[i]) Fail(std::string("re-read of untouched ") + kKeys[i].name + " differs");
        if (colour != colourBefore) Fail("re-read colour differs");
    }

    ini.WriteString(kKeys[chosen].section, kKeys[chosen].name, value);
    const platform::IniFile reread = platform::IniFile::FromText(ini.ToText());
    const platform::IniFile* const files[] = {&ini, &reread};
    for (const platform::IniFile* file : files) {
        std::string after[kKeyCount];
        int32_t colour = 0;
        ReadAll(*file, after, colour);
        for (size_t i = 0; i < kKeyCount; ++i) {
            const bool same = after[i] == (i == chosen ? value : before[i]);
            if (!same)
                Fail(std::string(file == &ini ? "object" : "text") + ": " + kKeys[i].section + "/" + kKeys[i].name +
                     " reads '" + after[i] + "' after writing '" + value + "' to " + kKeys[chosen].name);
        }
    }
    return 0;
}
