// The texts of the application's error box, and error boxes that say where in a model file a load failed: the
// error's own text, unchanged, and under it the file and the line ("Файл house.bod, строка 12").
#pragma once

#include "BODLoader.h"

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

inline constexpr const char* kApplicationTitle = "Vorlan Model viewer";

// The text of the application's error box: a "." is added when the last character's code is above that of ".".
std::string ApplicationErrorText(const std::string& message);

namespace vorlan::viewer {

// A load error that comes from a line of a model file, with the file it was read from. what() is the text of
// the error it stands for.
class ModelLineError : public std::runtime_error {
public:
    ModelLineError(const std::exception& cause, std::string fileName, int64_t line)
        : std::runtime_error(cause.what()),
          fileName_(std::move(fileName)),
          line_(line) {}
    const std::string& FileName() const { return fileName_; }
    int64_t Line() const { return line_; }

private:
    std::string fileName_;
    int64_t line_;
};

// Runs a load of fileName; an error that names its model line leaves as a ModelLineError that also names the
// file, every other error as it was raised.
template <typename Load>
auto WithLineContext(const std::string& fileName, Load&& load) -> decltype(load()) {
    try {
        return load();
    } catch (const ModelError& error) {
        if (error.LineNumber() <= 0) throw;
        throw ModelLineError(error, fileName, error.LineNumber());
    }
}

// "Файл NAME, строка LINE" with the name part of the file's path.
std::string LineContextText(const std::string& fileName, int64_t line);

// The text of the application's error box for an error that ended a handler: the error's text under the
// final-"." rule, and for a ModelLineError a second line from LineContextText.
std::string ErrorBoxText(const std::exception& error);

}  // namespace vorlan::viewer
