// unpack IN.pbd OUT.bod: the text of any package the viewer reads, whichever package constant it was made with.
#include "CommandArguments.h"
#include "Commands.h"
#include "ConvertFiles.h"
#include "ToolCommon.h"

#include <cstdio>

namespace vorlan::tool {

int RunUnpack(const Arguments& args) {
    const SplitArguments split = SplitCommandArguments(args, {}, {});
    if (split.positional.size() != 2) throw UsageError("unpack takes a package file and a model text file");
    const std::string& input = split.positional[0];
    const std::string& output = split.positional[1];

    convert::InputFiles inputs;
    inputs.Add(input);
    inputs.RefuseToOverwrite(output);
    std::string text;
    try {
        if (!UnpackPBD(input, text)) {
            Say(kReadErrorText);
            return kExitRefused;
        }
    } catch (const ModelError& error) {
        Say(DescribeError(error));
        return kExitRaised;
    }
    convert::WriteOutputFile(output, text);
    return kExitLoaded;
}

}  // namespace vorlan::tool
