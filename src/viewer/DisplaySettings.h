// The display options and the settings file: the handlers of the panel's option controls and of the background
// colour, and the designed sections of the settings file, all driven by the option table (DisplayOptions.h).
#pragma once

#include "ViewerState.h"
#include "WindowView.h"

#include <string>

namespace vorlan::platform {
class IniFile;
}

namespace vorlan::viewer {

class DisplaySettings {
public:
    DisplaySettings(ViewerState& state, WindowView& view) : state_(state), view_(view) {}

    // The [Path] and [Config] sections. Reading sets the option controls, whose handlers run as for a click.
    void Read(const platform::IniFile& ini);
    void Write(platform::IniFile& ini) const;

    // The handler of a switch's box (LightsClick, TranspClick, ... of the designed form), given its new state.
    void SwitchClick(const SwitchOption& option, bool on);
    // The handler of a drawing mode's radio button (PointsClick, LinesClick, FillsClick), when it turns on.
    void DrawingModeClick(const DrawingMode& mode);
    // The background colour button.
    void ChooseBackgroundColor();

    // The GL state that the options ask for, on a new context.
    void ApplyToNewContext() const;

private:
    ViewerState& state_;
    WindowView& view_;
};

}  // namespace vorlan::viewer
