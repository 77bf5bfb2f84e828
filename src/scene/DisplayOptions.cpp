/*
 * Reads the option tables: a new ViewOptions takes each row's default through its member pointer,
 * lookups find a switch by tool flag or a mode by text or tool name, and a new context gets the
 * switches' GL state, then the drawing mode.
 */
#include "DisplayOptions.h"

namespace vorlan {

ViewOptions::ViewOptions() {
    for (const SwitchOption& option : kSwitchOptions) this->*option.Field = option.Default;
}

const SwitchOption* SwitchOfToolFlag(std::string_view flag) {
    // Rows without a flag are skipped before any comparison.
    for (const SwitchOption& option : kSwitchOptions)
        if (option.ToolFlag && flag == option.ToolFlag) return &option;
    return nullptr;
}

const DrawingMode* DrawingModeOfText(std::string_view text) {
    for (const DrawingMode& mode : kDrawingModes)
        if (text == mode.Text) return &mode;
    return nullptr;
}

const DrawingMode* DrawingModeOfToolName(std::string_view toolName) {
    for (const DrawingMode& mode : kDrawingModes)
        if (toolName == mode.ToolName) return &mode;
    return nullptr;
}

std::string DrawingModeToolNames() {
    std::string names;
    for (size_t i = 0; i < std::size(kDrawingModes); ++i) {
        // With three modes, i = 1 adds ", " and i = 2 adds " or ", giving "points, lines or fill";
        // one mode gives just its name.
        if (i > 0) names += i + 1 == std::size(kDrawingModes) ? " or " : ", ";
        names += kDrawingModes[i].ToolName;
    }
    return names;
}

void ApplyDrawingMode(const std::string& modelType) {
    if (const DrawingMode* mode = DrawingModeOfText(modelType)) glPolygonMode(GL_FRONT_AND_BACK, mode->PolygonMode);
}

void ApplyOptionState(const ViewOptions& options, const std::string& drawingMode) {
    for (const SwitchOption& option : kSwitchOptions)
        if (option.ApplyState) option.ApplyState(options);
    ApplyDrawingMode(drawingMode);
}

}  // namespace vorlan
