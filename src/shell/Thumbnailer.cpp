#include "Thumbnailer.h"

#include "Process.h"

namespace platform = vorlan::platform;

namespace shell {

std::string ThumbnailerEntryText(std::string_view toolCommand) {
    std::string mimeTypes;
    for (const ModelFileType& type : KnownModelFileTypes()) mimeTypes += MimeTypeName(type.extension) + ";";
    std::string text = "[Thumbnailer Entry]\n";
    text += "TryExec=" + EscapeDesktopValue(toolCommand) + "\n";
    // %s is the size asked for, %i the model file, %o the picture to write.
    text += "Exec=" + EscapeDesktopValue(QuoteExecArgument(toolCommand)) + " thumbnail -s %s -- %i %o\n";
    text += "MimeType=" + mimeTypes + "\n";
    return text;
}

void RegisterThumbnailer(std::string_view programPath, const FileTypeEnvironment& environment) {
    try {
        const std::string path(programPath);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos || environment.dataHome.empty()) return;
        const std::string tool = path.substr(0, slash + 1) + std::string(kModelToolName);
        if (platform::FindProgram(tool, "").empty()) return;
        WriteFileIfChanged(environment.dataHome + "/thumbnailers/" + std::string(kModelToolName) + ".thumbnailer",
                           ThumbnailerEntryText(tool));
    } catch (...) {
        // Registration is a convenience; a start of the viewer never fails because of it.
    }
}

}  // namespace shell
