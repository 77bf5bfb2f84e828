// The view controls that go beyond the designed window, by key and mouse only (no new widgets in the panels):
// views along the axes, the edges over the filled model, the orientation axes, the ground grid, point size and
// line width, and a sheet of every key over the drawing area. Remembered in the [View] section of the settings
// file, which the designed sections do not share.
#pragma once

#include "ViewControls.h"
#include "ViewerState.h"
#include "WindowView.h"

#include <QObject>

#include <string>

class QLabel;

namespace vorlan::platform {
class IniFile;
}

namespace vorlan::viewer {

class ViewKeys : public QObject {
    Q_OBJECT
public:
    ViewKeys(ViewerState& state, WindowView& view);

    void ReadSettings(const platform::IniFile& ini);
    void WriteSettings(platform::IniFile& ini) const;

    // What a frame draws beyond the designed options, with the box of the model on show.
    SceneExtras Extras(float pixelRatio) const;

    // The commands behind the keys.
    void AxisView(AxisView view, bool opposite);
    void ToggleEdges();
    void ToggleAxes();
    void ToggleGrid();
    void Thicker(int steps);  // point size and line width, a pixel a step
    void ToggleKeySheet();
    bool KeySheetShown() const;

    // The keys and the mouse, for the key sheet and the About box.
    static std::string KeySheetText();

private:
    ViewerState& state_;
    WindowView& view_;
    SceneExtras extras_;
    QLabel* sheet_;
};

}  // namespace vorlan::viewer
