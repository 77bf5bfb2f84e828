/*
 * Reads one display option from the tool's arguments into a render request: either a flag from the
 * option table or the --mode value.
 */
#include "ViewArguments.h"

#include "DisplayOptions.h"

namespace vorlan::tool {

bool TakeViewOption(const Arguments& args, size_t& i, RenderRequest& request) {
    if (const SwitchOption* option = SwitchOfToolFlag(args[i])) {
        // A flag sets its switch to the opposite of the table's default, whatever the switch's
        // current value.
        request.View.*option->Field = !option->Default;
        return true;
    }
    std::string value;
    if (!TakeValue(args, i, kDrawingModeToolOption, value)) return false;
    const DrawingMode* mode = DrawingModeOfToolName(value);
    if (!mode)
        throw UsageError(std::string(kDrawingModeToolOption) + " takes " + DrawingModeToolNames() + ", not '" + value +
                         "'");
    request.ModelType = mode->Text;
    return true;
}

}  // namespace vorlan::tool
