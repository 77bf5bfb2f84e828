// The display options of the viewer's panel, each described once: where the settings file keeps it and its
// default there, its control and caption in the window, the scene's field it sets and its name on the tool's
// command line. The window's check boxes, reading and writing the settings, the scene's defaults and the tool's
// flags (and the completion's words, checked by a test) all come from these rows: a new option is one row here
// plus the drawing code that reads its field.
#pragma once

#include "Scene.h"

#include <GL/gl.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlan {

// An option that is on or off: a check box of the panel, or a state that a key switches.
struct SwitchOption {
    const char* Section;  // of the settings file
    const char* Key;
    const char* OnText;   // the text the file keeps for on ...
    const char* OffText;  // ... and for off; on reading, exactly OnText (after trimming) is on, anything else off
    bool Default;         // the state when the file has no key
    // The check box's object name and caption; nullptr for an option without a box of the panel (one that a key
    // switches, say).
    const char* Control = nullptr;
    const char* Caption = nullptr;
    int PanelPlace = -1;   // its place among the panel's boxes, top first
    bool TabLast = false;  // Tab reaches it last, after the file list (as on the designed form)
    bool ViewOptions::*Field;
    // A change during a run reaches the settings file. A box without a handler keeps the text read at start.
    bool SavesChange;
    // The GL state the option owns beyond what every frame sets, for a context that is current; nullptr when the
    // frame sets it all.
    void (*ApplyState)(const ViewOptions& options) = nullptr;
    // The tool's flag that asks for the state other than the default; nullptr for none.
    const char* ToolFlag = nullptr;

    const char* Text(bool on) const { return on ? OnText : OffText; }
};

// In the order the settings file keeps them.
// clang-format off
inline constexpr SwitchOption kSwitchOptions[] = {
    {.Section = "Config", .Key = "Light", .OnText = "On", .OffText = "Off", .Default = false,
     .Control = "Lights", .Caption = "\"Сияние\"", .PanelPlace = 3, .Field = &ViewOptions::Lights,
     .SavesChange = true, .ApplyState = [](const ViewOptions& o) { ApplyGlow(o.Lights, o.Transp); },
     .ToolFlag = "--glow"},
    {.Section = "Config", .Key = "Texture", .OnText = "On", .OffText = "Off", .Default = false,
     .Control = "UseTextures", .Caption = "Текстурирование", .PanelPlace = 4, .Field = &ViewOptions::UseTextures,
     .SavesChange = true, .ToolFlag = "--texture"},
    {.Section = "Config", .Key = "MaterialColor", .OnText = "On", .OffText = "Off", .Default = true,
     .Control = "MaterialColor", .Caption = "Исп. цвет материала", .PanelPlace = 5, .TabLast = true,
     .Field = &ViewOptions::MaterialColor, .SavesChange = true, .ToolFlag = "--no-material-color"},
    {.Section = "Config", .Key = "RotateX", .OnText = "On", .OffText = "Off", .Default = true,
     .Control = "RotateX", .Caption = "Вращение по оси X", .PanelPlace = 1, .Field = &ViewOptions::RotateX,
     .SavesChange = false},
    {.Section = "Config", .Key = "RotateY", .OnText = "On", .OffText = "Off", .Default = true,
     .Control = "RotateY", .Caption = "Вращение по оси Y", .PanelPlace = 2, .Field = &ViewOptions::RotateY,
     .SavesChange = false},
    {.Section = "Config", .Key = "Transparency", .OnText = "On", .OffText = "Off", .Default = false,
     .Control = "Transp", .Caption = "Прозрачность", .PanelPlace = 6, .Field = &ViewOptions::Transp,
     .SavesChange = true, .ApplyState = [](const ViewOptions& o) { ApplyTransparency(o.Transp, o.Lights); },
     .ToolFlag = "--transparency"},
    // Checked: the outside view. Its GL side is the projection, which needs the drawing area's size: the window
    // sets it (TForm1::ViewPositionClick).
    {.Section = "Config", .Key = "ViewPosition", .OnText = "External", .OffText = "Internal", .Default = true,
     .Control = "ViewPosition", .Caption = "Вид снаружи", .PanelPlace = 0, .Field = &ViewOptions::ViewPosition,
     .SavesChange = true, .ToolFlag = "--inside"},
};
// clang-format on
inline constexpr size_t kSwitchCount = std::size(kSwitchOptions);

// The drawing mode: one of three radio buttons, kept in the settings file as one text.
struct DrawingMode {
    const char* Text;  // as the settings file keeps it
    const char* Control = nullptr;
    const char* Caption = nullptr;
    const char* ToolName;  // the value of the tool's --mode
    GLenum PolygonMode;
};

inline constexpr const char* kDrawingModeSection = "Config";
inline constexpr const char* kDrawingModeKey = "ModelType";
inline constexpr const char* kDefaultDrawingMode = "Fill";
inline constexpr const char* kDrawingModeToolOption = "--mode";
inline constexpr DrawingMode kDrawingModes[] = {
    {"Points", "Points", "Точки", "points", GL_POINT},
    {"Lines", "Lines", "Линии", "lines", GL_LINE},
    {"Fill", "Fills", "Заливка", "fill", GL_FILL},
};

// The row whose tool flag is `flag`; nullptr for none.
const SwitchOption* SwitchOfToolFlag(std::string_view flag);
// The mode whose text (`text`) or tool name (`toolName`) is given; nullptr for none. Compared exactly.
const DrawingMode* DrawingModeOfText(std::string_view text);
const DrawingMode* DrawingModeOfToolName(std::string_view toolName);
// "points, lines or fill": the tool names for a message.
std::string DrawingModeToolNames();

// The GL state that the options own, on a new context (the window's and the renderer's start): each switch's
// state in the order of the rows, then the drawing mode (a text that names none keeps GL's filled default).
void ApplyOptionState(const ViewOptions& options, const std::string& drawingMode);

}  // namespace vorlan
