// What the controllers may ask of the window's widgets: a few narrow methods instead of the widgets themselves.
// The window (Main.h) implements it; no controller sees the window's class.
#pragma once

#include "DisplayOptions.h"

#include <functional>
#include <string>
#include <vector>

class QOpenGLWidget;
class QWidget;

namespace vorlan::viewer {

class WindowView {
public:
    // The main window: the owner of dialogs and message boxes, where shortcuts and drops go.
    virtual QWidget& Window() = 0;
    // The drawing area, whose GL context holds the model.
    virtual QOpenGLWidget& DrawingArea() = 0;
    // Runs a handler; an exception it raises ends it and shows the application's error box.
    virtual void Guard(const std::function<void()>& handler) = 0;

    // The status bar's text, the caption, and fields that stand at the right of the status bar for good.
    virtual void ShowStatus(const std::string& text) = 0;
    virtual std::string StatusText() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void AddStatusField(QWidget* field) = 0;
    // The busy cursor over the drawing area.
    virtual void SetBusy(bool busy) = 0;

    // The panel's option controls, set as a click would: a box's handler runs when its state changes, a radio
    // button's when it turns on. A drawing mode of nullptr turns all three radio buttons off.
    virtual void SetSwitch(const SwitchOption& option, bool on) = 0;
    virtual void SetDrawingMode(const DrawingMode* mode) = 0;

    // The file list: names (bytes, no folder) shown in their sorted order.
    virtual void ShowEntries(const std::vector<std::string>& names) = 0;
    virtual int EntryCount() const = 0;
    virtual int SelectedRow() const = 0;            // -1 for none
    virtual std::string SelectedEntry() const = 0;  // "" for none
    // As the user moves the selection: the entry's model loads.
    virtual void SelectRow(int row) = 0;
    // Only the highlight, no load; "" or a name not listed selects nothing.
    virtual void SelectEntryQuietly(const std::string& name) = 0;

    // Drawing. MakeCurrent: true when the drawing area's context exists and is now current. RequireContext: the
    // same, or an error that ends the handler.
    virtual bool HasRenderContext() const = 0;
    virtual bool MakeCurrent() = 0;
    virtual void RequireContext() = 0;
    virtual void Redraw() = 0;

protected:
    ~WindowView() = default;
};

}  // namespace vorlan::viewer
