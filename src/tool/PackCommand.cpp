// pack IN.bod OUT.pbd [--key K]: a package that the viewer reads.
#include "CommandArguments.h"
#include "Commands.h"
#include "ConvertFiles.h"
#include "PBDWriter.h"
#include "ToolCommon.h"

namespace vorlan::tool {

int RunPack(const Arguments& args) {
    const SplitArguments split = SplitCommandArguments(args, {"--key"}, {});
    if (split.positional.size() != 2) throw UsageError("pack takes a model text file and a package file");
    const uint8_t key = ParseKey(split.value("--key"));
    const std::string& input = split.positional[0];
    const std::string& output = split.positional[1];

    convert::InputFiles inputs;
    inputs.Add(input);
    inputs.RefuseToOverwrite(output);
    const std::string text = convert::ReadWholeFile(
        input, kMaxModelFileBytes,
        "The model file " + input + " is larger than " + std::to_string(kMaxModelFileBytes) + " bytes");
    // The reader refuses a stored length of 0, so a package of nothing would never open.
    if (text.empty()) throw convert::ConvertError("The model file " + input + " is empty; its package would not open");
    // Level 9, as the samples are packed: a package is made once and read many times.
    convert::WriteOutputFile(output, PackPBDText(text, key, 9));
    return kExitLoaded;
}

}  // namespace vorlan::tool
