// Registration of the model file types with the desktop, for the current user, through the freedesktop
// mechanisms: a shared-mime-info package that defines the types, a desktop entry that opens them in the
// viewer, the viewer made their default application, and the program's icon in the icon theme.
//
// It runs at every start and stays silent: it never throws, never prints and reports nothing. A file that
// already holds exactly what would be written is left alone, so an ordinary start only reads a few small
// files; a file with other content is rewritten (a moved program points the types at its new path); a folder
// that cannot be written is passed over. Nothing is ever removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Where the registration writes and what it may run. FromProcess() describes the running user; tests build
// their own so that nothing touches a real home.
struct FileTypeEnvironment {
    std::string dataHome;        // $XDG_DATA_HOME or ~/.local/share: mime/, applications/, icons/ go here
    std::string configHome;      // $XDG_CONFIG_HOME or ~/.config: mimeapps.list goes here
    std::string icon48Png;       // the program's icon, installed as icons/hicolor/48x48/apps/vorlan-viewer.png
    std::string icon256Png;      // and as .../256x256/apps/vorlan-viewer.png; an empty picture is not installed
    bool runUpdateTools = true;  // run update-mime-database and update-desktop-database after a change
    std::string searchPath;      // the PATH in which those tools are looked for

    // From the process environment, with the program's own icons (built into the program).
    static FileTypeEnvironment FromProcess();
};

// Registers one model file type, e.g. (".bod", "Неупакованная модель Vorlan", "Просмотр", ProgramPath(), 0,
// true, true):
// - the MIME type model/x-vorlan-<extension without its dot, lower-cased>, with the description as its
//   comment (also as its Russian comment), the glob "*" + extension and, unless iconIndex is -1, the
//   program's icon. The one package file vorlan-model-viewer.xml holds every type of the program, so the
//   ".bod" call and the ".pbd" call each write the same file (the call's own description counts for its
//   type);
// - when addShellCommand: the desktop entry vorlan-viewer.desktop, which runs programPath with the file as
//   its one parameter and lists every type; the verb is the name of the entry's one action, which runs the
//   same command;
// - when addShellCommand and verbIsDefault: the viewer as the type's default application in mimeapps.list,
//   placed first, the applications already named there kept after it;
// - the icon files, when the environment holds them.
// The program has one icon, so every iconIndex other than -1 means it.
void RegisterFileType(std::string_view extension, std::string_view description, std::string_view verb,
                      std::string_view programPath, int32_t iconIndex, bool verbIsDefault, bool addShellCommand,
                      const FileTypeEnvironment& environment = FileTypeEnvironment::FromProcess());

// Writes `content` to `path` unless the file already holds exactly that. Missing folders are created; the file
// is replaced whole through platform::AtomicFileWriter, so a failure never leaves a half-written file, and a
// read-only file or a link the writer may not follow is left alone. True when the file was written; false when
// it was already right or could not be written. RegisterThumbnailer (Thumbnailer.h) writes its entry with it.
bool WriteFileIfChanged(const std::string& path, std::string_view content);

// One argument of a desktop entry's Exec= value, quoted when it needs to be by the desktop entry rules ("%"
// doubled as well), before the file-level escaping that EscapeDesktopValue adds.
std::string QuoteExecArgument(std::string_view argument);
// The file-level escaping of a desktop entry's string value: "\" and the control characters.
std::string EscapeDesktopValue(std::string_view value);

// The texts that RegisterFileType writes, also used to check the copies installed system-wide.
struct ModelFileType {
    std::string extension;    // ".bod"
    std::string description;  // "Неупакованная модель Vorlan": the Russian text desktops show
    bool withIcon = true;
    // The default (untranslated) text that desktops in other languages show; "" for the description itself.
    std::string englishDescription;
};
// The program's types: ".bod" and ".pbd" with their descriptions.
std::vector<ModelFileType> KnownModelFileTypes();
std::string MimeTypeName(std::string_view extension);  // ".BOD" -> "model/x-vorlan-bod"
std::string MimePackageText(const std::vector<ModelFileType>& types);
std::string DesktopEntryText(std::string_view programPath, std::string_view verb,
                             const std::vector<ModelFileType>& types);

}  // namespace shell
