// What the main window offers beyond its designed controls, added without changing them: models and folders
// dropped on the window, the mouse wheel, keyboard shortcuts, reloading a model whose files change, saving the
// picture, the statistics field of the status bar, recent files, full screen and scaled points and lines.
//
// TForm1 owns one of these and calls it at a few points: creation, the settings file, every model load, the
// built-in model and every paint.
#pragma once

#include "ElidedLabel.h"
#include "ErrorContext.h"
#include "ModelWatcher.h"
#include "RecentFiles.h"

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

class QDropEvent;
class QLabel;
class QWheelEvent;
class TForm1;

namespace vorlan::platform {
class IniFile;
}

namespace vorlan::viewer {

class WindowComforts : public QObject {
    Q_OBJECT
public:
    explicit WindowComforts(TForm1& form);

    // The [Recent] section of the settings file.
    void ReadSettings(const platform::IniFile& ini);
    void WriteSettings(platform::IniFile& ini) const;

    // The built-in model has been installed.
    void BuiltInModelShown();
    // Before every frame, with the context current.
    void BeforePaint();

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
    static std::string KeysText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class LoadScope;
    void LoadEnded(const std::string& fileName, bool succeeded);
    void ShowStatistics(bool texturesFromFiles);
    void ReloadChangedModel();
    bool Drop(QDropEvent* event);
    bool Wheel(QWheelEvent* event);

    TForm1& form_;
    ElidedLabel* statistics_;
    ModelWatcher watcher_;
    QTimer reloadRetry_;  // a change seen while a modal box was up is taken once it has closed
    RecentFiles recent_;
    std::string currentFile_;
    std::string lastPictureFolder_;  // where the last picture was saved, in this run
    bool wasMaximized_ = false;      // the state to go back to from full screen
};

// Put around every load of a model file in the window. Load runs the load and turns an error from a model line
// into one that names the file; when the scope ends, however the load ended, the statistics field, the watched
// files and (after a load that succeeded) the recent files follow the model.
class LoadScope {
public:
    LoadScope(WindowComforts& comforts, std::string fileName);
    ~LoadScope();
    LoadScope(const LoadScope&) = delete;
    LoadScope& operator=(const LoadScope&) = delete;

    template <typename LoadFunction>
    bool Load(LoadFunction&& load) {
        succeeded_ = WithLineContext(fileName_, load);
        return succeeded_;
    }

private:
    WindowComforts& comforts_;
    std::string fileName_;
    bool succeeded_ = false;
};

}  // namespace vorlan::viewer
