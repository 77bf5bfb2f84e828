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

// An option that is on or off: a check box of the panel.
struct SwitchOption {
    const char* Section;  // of the settings file
    const char* Key;
    const char* OnText;   // the text the file keeps for on ...
    const char* OffText;  // ... and for off; on reading, exactly OnText (after trimming) is on, anything else off
    bool Default;         // the state when the file has no key
    // The check box's object name and caption; nullptr for an option without a box of the panel (one that a key
    // switches, say).
    const char* Control;
    const char* Caption;
    int PanelPlace;  // its place among the panel's boxes, top first
    bool TabLast;    // Tab reaches it last, after the file list (as on the designed form)
    bool ViewOptions::*Field;
    // A change during a run reaches the settings file. A box without a handler keeps the text read at start.
    bool SavesChange;
    // The GL state the option owns beyond what every frame sets, for a context that is current; nullptr when the
    // frame sets it all.
    void (*ApplyState)(const ViewOptions& options);
    // The tool's flag that asks for the state other than the default; nullptr for none.
    const char* ToolFlag;

    const char* Text(bool on) const { return on ? OnText : OffText; }
};

// In the order the settings file keeps them.
inline constexpr SwitchOption kSwitchOptions[] = {
    {"Config", "Light", "On", "Off", false, "Lights", "\"Сияние\"", 3, false, &ViewOptions::Lights, true,
     [](const ViewOptions& o) { ApplyGlow(o.Lights, o.Transp); }, "--glow"},
    {"Config", "Texture", "On", "Off", false, "UseTextures", "Текстурирование", 4, false, &ViewOptions::UseTextures,
     true, nullptr, "--texture"},
    {"Config", "MaterialColor", "On", "Off", true, "MaterialColor", "Исп. цвет материала", 5, true,
     &ViewOptions::MaterialColor, true, nullptr, "--no-material-color"},
    {"Config", "RotateX", "On", "Off", true, "RotateX", "Вращение по оси X", 1, false, &ViewOptions::RotateX, false,
     nullptr, nullptr},
    {"Config", "RotateY", "On", "Off", true, "RotateY", "Вращение по оси Y", 2, false, &ViewOptions::RotateY, false,
     nullptr, nullptr},
    {"Config", "Transparency", "On", "Off", false, "Transp", "Прозрачность", 6, false, &ViewOptions::Transp, true,
     [](const ViewOptions& o) { ApplyTransparency(o.Transp, o.Lights); }, "--transparency"},
    // Checked: the outside view. Its GL side is the projection, which needs the drawing area's size.
    {"Config", "ViewPosition", "External", "Internal", true, "ViewPosition", "Вид снаружи", 0, false,
     &ViewOptions::ViewPosition, true, nullptr, "--inside"},
};
inline constexpr size_t kSwitchCount = std::size(kSwitchOptions);

// The drawing mode: one of three radio buttons, kept in the settings file as one text.
struct DrawingMode {
    const char* Text;  // as the settings file keeps it
    const char* Control;
    const char* Caption;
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
