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
    // Draws a frame of the model on show (context current): the reduced picture while a drag moves a model
    // whose full frame was slow, the full one otherwise; timed, for Z.
    void DrawFrame(uint32_t modelList, float pixelRatio);
    // The mouse buttons are up: a drag drawn reduced gets its full picture.
    void DragEnded();
    void ToggleFrameTime();
    const FrameClock& Clock() const { return clock_; }

    // The commands behind the keys.
    void AxisView(AxisView view, bool opposite);
    void ToggleEdges();
    void ToggleAxes();
    void ToggleGrid();
    void ToggleAntiAliasing();
    void Thicker(int steps);  // point size and line width, a pixel a step
    void ToggleKeySheet();
    bool KeySheetShown() const;

    // The keys and the mouse: all of them for the key sheet, those of this class for the About box.
    static std::string KeySheetText();
    static std::string AboutText();

private:
    ViewerState& state_;
    WindowView& view_;
    SceneExtras extras_;
    QLabel* sheet_;
    QLabel* frameTime_;  // the last frame's time and triangles, in the top left corner
    FrameClock clock_;
};

}  // namespace vorlan::viewer
