/*
 * Turns an error into the text of the error box, adding a file-and-line line when the error is a
 * ModelLineError.
 */
#include "ErrorContext.h"

#include "Platform.h"

std::string ApplicationErrorText(const std::string& message) {
    // Compared as unsigned bytes: a UTF-8 Cyrillic ending gets a ".", while "!", ")" or "." itself
    // does not; an empty message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

namespace vorlan::viewer {

std::string LineContextText(const std::string& fileName, int64_t line) {
    return "Файл " + platform::ExtractFileName(fileName) + ", строка " + std::to_string(line);
}

std::string ErrorBoxText(const std::exception& error) {
    // The first line stays exactly what the box said before lines were known.
    std::string text = ApplicationErrorText(error.what());
    if (const auto* lineError = dynamic_cast<const ModelLineError*>(&error))
        text += "\n" + LineContextText(lineError->FileName(), lineError->Line());
    return text;
}

}  // namespace vorlan::viewer
