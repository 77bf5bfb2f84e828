#include "FileTypes.h"

#include "Files.h"
#include "Platform.h"
#include "Process.h"
#include "UserFolders.h"

#include <climits>
#include <cstdlib>
#include <filesystem>

namespace platform = vorlan::platform;

namespace shell {

// Built from data/icons (EmbedIcons.cmake).
extern const unsigned char kProgramIcon48[];
extern const unsigned long kProgramIcon48Size;
extern const unsigned char kProgramIcon256[];
extern const unsigned long kProgramIcon256Size;

namespace {

constexpr const char* kDesktopId = "vorlan-viewer.desktop";
constexpr const char* kIconName = "vorlan-viewer";
constexpr const char* kMimePackage = "vorlan-model-viewer.xml";
// The desktop entry's texts: the English one for every desktop, and its Russian translation.
struct EntryText {
    const char* key;
    const char* english;
    const char* russian;
};
constexpr EntryText kEntryTexts[] = {
    {"Name", "Vorlan Model viewer", "Просмотрщик моделей Vorlan"},
    {"Comment", "View 3D models in the Vorlan format", "Просмотр трёхмерных моделей в формате Vorlan"},
    {"Keywords", "3D;model;viewer;BOD;PBD;", "3D;модель;просмотр;"},
};
constexpr const char* kViewVerb = "View";
constexpr const char* kViewVerbRu = "Просмотр";
constexpr const char* kDefaultsGroup = "[Default Applications]";

std::string WithoutTrailingSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string XmlEscape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

enum class ReadResult { kMissing, kRead, kOtherSize, kFailed };

// Files that registration compares are small; anything larger than this is simply rewritten.
constexpr uint64_t kCompareLimit = 16 << 20;

// Reads a regular file whole. A caller that only compares gives the size it expects and gets kOtherSize,
// without a read, when the file has another.
ReadResult ReadSmallFile(const std::string& path, std::string& content, int64_t sizeWanted = -1) {
    content.clear();
    platform::OpenedFile file;
    platform::FileError error;
    if (!platform::OpenRegularFile(path, kCompareLimit, file, error))
        return error.problem == platform::FileProblem::kMissing ? ReadResult::kMissing : ReadResult::kFailed;
    if (sizeWanted >= 0 && file.size != static_cast<uint64_t>(sizeWanted)) return ReadResult::kOtherSize;
    return platform::ReadToEnd(file, kCompareLimit, content, error) ? ReadResult::kRead : ReadResult::kFailed;
}

// Runs a tool without a shell, its output thrown away, and waits for it.
void RunTool(const std::string& name, const std::string& argument, const std::string& searchPath) {
    const std::string tool = platform::FindProgram(name, searchPath);
    if (!tool.empty()) platform::RunProcess({tool, argument});
}

// The program's types, with the called one's own description and icon choice in its place (or added).
std::vector<ModelFileType> TypesWith(std::string_view extension, std::string_view description, bool withIcon) {
    std::vector<ModelFileType> types = KnownModelFileTypes();
    const std::string mime = MimeTypeName(extension);
    bool found = false;
    for (ModelFileType& type : types) {
        if (MimeTypeName(type.extension) == mime) {
            // Another text than the known one has no known English: it is the default text as well.
            if (type.description != description) type.englishDescription.clear();
            type.description = std::string(description);
            type.withIcon = withIcon;
            found = true;
        }
    }
    if (!found) types.push_back({std::string(extension), std::string(description), withIcon, std::string()});
    return types;
}

// Makes `desktopId` the first application for `mimeType` in the [Default Applications] group of a
// mimeapps.list text; every other line stays as it was, and the applications already named for the type
// follow ours.
std::string WithDefaultApplication(std::string_view text, const std::string& mimeType, const std::string& desktopId) {
    platform::TextLines file = platform::SplitTextLines(text);
    std::vector<std::string>& lines = file.lines;
    size_t group = SIZE_MAX;
    size_t insertAt = SIZE_MAX;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = platform::Trim(lines[i]);
        if (!line.empty() && line.front() == '[') {
            if (group != SIZE_MAX) break;  // the group ended
            if (line == kDefaultsGroup) group = insertAt = i + 1;
            continue;
        }
        if (group == SIZE_MAX || line.empty() || line.front() == '#') continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        insertAt = i + 1;
        // MIME type names are compared without regard to case.
        if (platform::LowerCase(platform::Trim(std::string_view(line).substr(0, equals))) != mimeType) continue;
        std::string value = desktopId + ";";
        std::string_view rest = std::string_view(line).substr(equals + 1);
        while (!rest.empty()) {
            const size_t semicolon = rest.find(';');
            const std::string id = platform::Trim(rest.substr(0, semicolon));
            if (!id.empty() && id != desktopId) value += id + ";";
            rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        }
        std::string wanted = mimeType;
        wanted += '=';
        wanted += value;
        if (line != wanted) lines[i] = wanted;
        return platform::JoinTextLines(file);
    }
    const std::string entry = mimeType + "=" + desktopId + ";";
    if (group != SIZE_MAX) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        return platform::JoinTextLines(file);
    }
    // No such group yet: a new one at the end, after a blank line when the file has content.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (!lines.empty() && !platform::Trim(lines.back()).empty()) lines.emplace_back();
    lines.emplace_back(kDefaultsGroup);
    lines.push_back(entry);
    lines.emplace_back();
    return platform::JoinTextLines(file);
}

void SetDefaultApplication(const std::string& listPath, const std::string& mimeType) {
    std::string text;
    // A list that exists but cannot be read is left alone rather than replaced by one line of ours.
    if (ReadSmallFile(listPath, text) == ReadResult::kFailed) return;
    WriteFileIfChanged(listPath, WithDefaultApplication(text, mimeType, kDesktopId));
}

}  // namespace

FileTypeEnvironment FileTypeEnvironment::FromProcess() {
    FileTypeEnvironment environment;
    try {
        environment.dataHome = platform::XdgBaseFolder(platform::XdgBase::kData);
        environment.configHome = platform::XdgBaseFolder(platform::XdgBase::kConfig);
        environment.icon48Png.assign(reinterpret_cast<const char*>(kProgramIcon48), kProgramIcon48Size);
        environment.icon256Png.assign(reinterpret_cast<const char*>(kProgramIcon256), kProgramIcon256Size);
        const char* path = std::getenv("PATH");
        environment.searchPath = path && path[0] ? path : "/usr/local/bin:/usr/bin:/bin";
    } catch (...) {
    }
    return environment;
}

std::vector<ModelFileType> KnownModelFileTypes() {
    return {{".bod", "Неупакованная модель Vorlan", true, "Unpacked Vorlan model"},
            {".pbd", "Упакованная модель Vorlan", true, "Packed Vorlan model"}};
}

std::string MimeTypeName(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    // Only what a MIME subtype may hold: the program's own extensions are plain letters anyway.
    std::string subtype;
    for (const char c : platform::LowerCase(extension))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') subtype += c;
    return "model/x-vorlan-" + subtype;
}

std::string MimePackageText(const std::vector<ModelFileType>& types) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const ModelFileType& type : types) {
        const std::string comment = XmlEscape(type.description);
        const std::string english = type.englishDescription.empty() ? comment : XmlEscape(type.englishDescription);
        xml += "  <mime-type type=\"" + MimeTypeName(type.extension) + "\">\n";
        xml += "    <comment>" + english + "</comment>\n";
        xml += "    <comment xml:lang=\"ru\">" + comment + "</comment>\n";
        if (type.withIcon) xml += std::string("    <icon name=\"") + kIconName + "\"/>\n";
        xml += "    <glob pattern=\"*" + XmlEscape(platform::LowerCase(type.extension)) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    xml += "</mime-info>\n";
    return xml;
}

std::string QuoteExecArgument(std::string_view argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string text;
    bool quote = argument.empty();
    for (const char c : argument) {
        if (c == '%') {
            text += "%%";  // a lone "%" would start a field code
            continue;
        }
        if (kReserved.find(c) != std::string_view::npos) quote = true;
        text += c;
    }
    if (!quote) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string EscapeDesktopValue(std::string_view value) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\t': text += "\\t"; break;
            case '\r': text += "\\r"; break;
            case ' ': text += i == 0 ? "\\s" : " "; break;  // readers drop blanks before a value
            default: text += c;
        }
    }
    return text;
}

std::string DesktopEntryText(std::string_view programPath, std::string_view verb,
                             const std::vector<ModelFileType>& types) {
    const std::string exec = EscapeDesktopValue(QuoteExecArgument(programPath)) + " %f";
    std::string mimeTypes;
    for (const ModelFileType& type : types) mimeTypes += MimeTypeName(type.extension) + ";";
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    for (const EntryText& entry : kEntryTexts) {
        text += std::string(entry.key) + "=" + entry.english + "\n";
        text += std::string(entry.key) + "[ru]=" + entry.russian + "\n";
    }
    text += std::string("Icon=") + kIconName + "\n";
    text += "Exec=" + exec + "\n";
    text += "Terminal=false\n";
    text += "Categories=Graphics;3DGraphics;Viewer;\n";
    text += "MimeType=" + mimeTypes + "\n";
    // The verb names the shell command that opens a model; here it is the entry's action that does so.
    if (!verb.empty()) {
        text += "Actions=view;\n";
        text += "\n[Desktop Action view]\n";
        // The viewer's verb is Russian: other desktops get its English word.
        if (verb == kViewVerbRu) {
            text += std::string("Name=") + kViewVerb + "\n";
            text += "Name[ru]=" + EscapeDesktopValue(verb) + "\n";
        } else {
            text += "Name=" + EscapeDesktopValue(verb) + "\n";
        }
        text += "Exec=" + exec + "\n";
    }
    return text;
}

bool WriteFileIfChanged(const std::string& path, std::string_view content) {
    try {
        // Reading follows a link, and the replacement changes the linked file (a managed dotfile, say) when
        // the writer may follow it; a dangling link is passed over.
        std::string existing;
        const ReadResult read = ReadSmallFile(path, existing, static_cast<int64_t>(content.size()));
        if (read == ReadResult::kRead && existing == content) return false;

        std::error_code error;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, error);
        if (error) return false;

        return platform::ReplaceFileAtomically(path, content);
    } catch (...) {
        return false;
    }
}

void RegisterFileType(std::string_view extension, std::string_view description, std::string_view verb,
                      std::string_view programPath, int32_t iconIndex, bool verbIsDefault, bool addShellCommand,
                      const FileTypeEnvironment& environment) {
    try {
        const std::string data = WithoutTrailingSlash(environment.dataHome);
        const auto update = [&](const char* tool, const std::string& folder) {
            if (environment.runUpdateTools) RunTool(tool, folder, environment.searchPath);
        };
        if (!data.empty()) {
            if (!environment.icon48Png.empty())
                WriteFileIfChanged(data + "/icons/hicolor/48x48/apps/" + kIconName + ".png", environment.icon48Png);
            if (!environment.icon256Png.empty())
                WriteFileIfChanged(data + "/icons/hicolor/256x256/apps/" + kIconName + ".png", environment.icon256Png);

            const std::vector<ModelFileType> types = TypesWith(extension, description, iconIndex != -1);
            if (WriteFileIfChanged(data + "/mime/packages/" + kMimePackage, MimePackageText(types)))
                update("update-mime-database", data + "/mime");

            // Without its own path the program has no command to register.
            if (addShellCommand && !programPath.empty() &&
                WriteFileIfChanged(data + "/applications/" + kDesktopId, DesktopEntryText(programPath, verb, types)))
                update("update-desktop-database", data + "/applications");
        }
        const std::string config = WithoutTrailingSlash(environment.configHome);
        if (addShellCommand && verbIsDefault && !programPath.empty() && !config.empty())
            SetDefaultApplication(config + "/mimeapps.list", MimeTypeName(extension));
    } catch (...) {
    }
}

}  // namespace shell
