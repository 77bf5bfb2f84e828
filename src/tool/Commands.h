// The commands of vorlan-model, one function each; args are what follows the command's name.
#pragma once

#include <string>
#include <vector>

namespace vorlan::tool {

int RunInfo(const std::vector<std::string>& args);
int RunDump(const std::vector<std::string>& args);
int RunRender(const std::vector<std::string>& args);
int RunThumbnail(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);
int RunImport(const std::vector<std::string>& args);
int RunPack(const std::vector<std::string>& args);
int RunUnpack(const std::vector<std::string>& args);
int RunCheck(const std::vector<std::string>& args);

// The export formats' extensions without their dots, one a line: what --format takes and the completion offers.
std::string ExportFormatNames();
// The same for import: the formats people bring most often, which a folder given to import is searched for.
std::string ImportFormatNames();

// The whole program: the command named by argv[1] with the rest of the arguments, or --help and --version.
int RunModelTool(int argc, char** argv);

}  // namespace vorlan::tool
