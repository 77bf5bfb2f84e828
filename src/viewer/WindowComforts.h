// What the main window offers beyond its designed controls, added without changing them: models and folders
// dropped on the window, the mouse wheel, keyboard shortcuts, reloading a model whose files change, saving the
// picture, the statistics field of the status bar, recent files, full screen and scaled points and lines.
//
// The window owns one of these and calls it at a few points: the settings file, the built-in model and every
// paint; it hears of every load of a model file as the loading's observer.
#pragma once

#include "ModelLoading.h"
#include "ModelWatcher.h"
#include "RecentFiles.h"
#include "ViewerState.h"
#include "WindowView.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QDropEvent;
class QLabel;
class QWheelEvent;

namespace vorlan::platform {
class IniFile;
}

namespace vorlan::viewer {

class WindowComforts : public QObject, public LoadObserver {
    Q_OBJECT
public:
    WindowComforts(ViewerState& state, WindowView& view, ModelLoading& loading);

    // The [Recent] section of the settings file.
    void ReadSettings(const platform::IniFile& ini);
    void WriteSettings(platform::IniFile& ini) const;

    // The built-in model has been installed.
    void BuiltInModelShown();
    // Before every frame, with the context current.
    void BeforePaint();
    void LoadEnded(const std::string& fileName, bool succeeded) override;

    // A key of the window: its key sequence (Qt's text form), how the key texts name it and what they say it
    // does. A key without a name is told together with the one before it.
    struct Key {
        const char* Sequence;
        const char* Name;
        const char* Meaning;
        std::function<void()> Command;
    };
    const std::vector<Key>& Keys() const { return keys_; }

    // The commands behind the keys.
    void ReloadModel();              // F5: the model file again, the camera and the options as they are
    void SavePicture();              // Ctrl+S: the drawing area as a PNG file
    void ResetCamera();              // Home: the camera of the start
    void FitModel();                 // F: the eye distance at which the model fills the view
    void ToggleFullScreen();         // F11
    void StepThroughList(int step);  // Page Up (-1) / Page Down (+1): the neighbour in the folder list

    // The file of the model on show (the last one a load was started for); "" for the built-in model.
    const std::string& CurrentFile() const { return currentFile_; }
    const RecentFiles& Recent() const { return recent_; }
    QLabel* StatisticsField() const { return statistics_; }
    const ModelWatcher& Watcher() const { return watcher_; }

    // The keys and the mouse in a few lines, for the About box.
    std::string KeysText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowStatistics(bool texturesFromFiles);
    void ReloadChangedModel();
    bool Drop(QDropEvent* event);
    bool Wheel(QWheelEvent* event);

    ViewerState& state_;
    WindowView& view_;
    ModelLoading& loading_;
    std::vector<Key> keys_;
    QLabel* statistics_;
    ModelWatcher watcher_;
    QTimer reloadRetry_;  // a change seen while a modal box was up is taken once it has closed
    RecentFiles recent_;
    std::string currentFile_;
    std::string lastPictureFolder_;  // where the last picture was saved, in this run
    bool wasMaximized_ = false;      // the state to go back to from full screen
};

}  // namespace vorlan::viewer
