// Model pictures in file managers: a thumbnailer entry (the freedesktop key file that thumbnailing services
// read from share/thumbnailers) that runs `vorlan-model thumbnail -s SIZE -- INPUT OUTPUT` for both model types.
//
// The copy installed with the programs (data/vorlan-model.thumbnailer) names the tool as found on PATH; the
// viewer registers one for its user at every start that names the tool beside it by its full path, in the
// same silent, write-only-when-different way as the file types.
#pragma once

#include <string>
#include <string_view>

#include "FileTypes.h"

namespace shell {

constexpr std::string_view kModelToolName = "vorlan-model";

// The entry's text. toolCommand is the program as the entry names it: "vorlan-model" for the installed copy,
// a full path for the user's registration (quoted and escaped by the desktop entry rules).
std::string ThumbnailerEntryText(std::string_view toolCommand);

// Writes <dataHome>/thumbnailers/vorlan-model.thumbnailer for the tool that stands beside programPath, unless
// the file already holds exactly that. Nothing when the tool is not there or cannot be run: an entry for a
// missing program would only make file managers try it for every model. Never throws, never reports.
void RegisterThumbnailer(std::string_view programPath,
                         const FileTypeEnvironment& environment = FileTypeEnvironment::FromProcess());

}  // namespace shell
