// The main window TForm1: the widgets of the designed form, the life cycle (creation, first activation, close,
// destroy) and drawing. It is the view of the viewer's state (ViewerState.h) and hands the work of its controls to
// the controllers: loading and browsing (ModelLoading.h), the display options and the settings file
// (DisplaySettings.h) and the comforts (WindowComforts.h), which see it only as a WindowView.
#pragma once

#include "DisplaySettings.h"
#include "ErrorContext.h"
#include "ModelLoading.h"
#include "Platform.h"
#include "ViewerState.h"
#include "ViewKeys.h"
#include "WindowComforts.h"
#include "WindowView.h"

#include <QMainWindow>
#include <QOpenGLWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class TForm1;

// The drawing area: the part of the window that the two panels and the status bar leave free.
class DrawArea : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit DrawArea(TForm1* form);
    ~DrawArea() override;
    // Frames drawn since the drawing area was made: a large model's frame takes long, so none may be drawn
    // that shows nothing new.
    uint64_t FramesDrawn() const { return framesDrawn_; }

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void ReleaseGL();
    TForm1* form_;
    uint64_t framesDrawn_ = 0;
};

class TForm1 : public QMainWindow, public vorlan::viewer::WindowView {
    Q_OBJECT
    // First, so that it exists before the members below that name its parts.
    vorlan::viewer::ViewerState state_;

public:
    // settingsPath "" means platform::DefaultSettingsPath of the running program.
    explicit TForm1(vorlan::platform::CommandLine commandLine, std::string settingsPath = {});
    ~TForm1() override;  // FormDestroy

    // Controls, named as the form names them. The option boxes and radio buttons are made from the option table
    // (DisplayOptions.h); these are the designed ones among them.
    QWidget* P1;
    QPushButton* Btn1;
    QPushButton* Btn2;
    QPushButton* Btn3;
    QPushButton* Btn4;
    QPushButton* Btn5;
    QWidget* P2;
    QGroupBox* Box1;
    QRadioButton* Points;
    QRadioButton* Lines;
    QRadioButton* Fills;
    QCheckBox* ViewPosition;
    QCheckBox* RotateX;
    QCheckBox* RotateY;
    QCheckBox* Lights;
    QCheckBox* UseTextures;
    QCheckBox* MaterialColor;
    QCheckBox* Transp;
    QListWidget* Files;
    QStatusBar* Status;
    // The status text at the left of the status bar: it takes the room the fields at the right leave, and
    // never less than its text needs.
    QLabel* StatusLine;
    DrawArea* View;

    // The designed names of the window's state.
    vorlan::viewer::SettingsValues& Settings;  // the folders, the colour and the option texts
    vorlan::CameraState& Camera;
    TOpenSave& ModelDialog;
    TOpenSave& FolderDialog;
    vorlan::LoadedModel& Model;
    // Drops, the wheel, shortcuts, reloading, the statistics field, recent files (WindowComforts.h).
    vorlan::viewer::WindowComforts* Comforts = nullptr;
    // Views along the axes, edges, axes, grid, thickness and the key sheet (ViewKeys.h).
    vorlan::viewer::ViewKeys* Keys = nullptr;

    const std::string& SettingsPath() const { return settingsPath_; }
    // The states of the option boxes, as drawing reads them.
    const vorlan::ViewOptions& CurrentViewOptions() const { return state_.View; }
    // The viewport of the last projection, in device pixels (x, y, width, height).
    const std::array<int, 4>& Viewport() const { return state_.Viewport; }
    // True once the first activation's work (the command-line model) has run and its load has ended.
    bool FirstActivationDone() const;
    // True while a model load is running (its read, before the model is put in place).
    bool LoadRunning() const;
    const vorlan::viewer::ModelLoading& Loading() const { return *loading_; }
    vorlan::viewer::ModelLoading& Loading() { return *loading_; }

    // Life cycle.
    void FormCreate();
    void FormActivate();
    void ReadSettings(const std::string& path);
    void WriteSettings(const std::string& path);
    void SetupRenderContext();    // the creation steps that need the GL context; runs in initializeGL
    void ReleaseRenderContext();  // the model's GL objects go with the context

    // Drawing and navigation.
    void ReDraw();
    void FormPaint();
    void FormResize();
    void FormMouseMove(unsigned buttons, int x, int y);
    // A move of the mouse with the middle button, or Shift and the left one: the model moves in the view plane.
    void FormPanMove(int x, int y);

    // Handlers of the controls. The option boxes' handlers of the design (LightsClick, TranspClick,
    // UseTexturesClick, MaterialColorClick) and the radio buttons' (PointsClick, LinesClick, FillsClick) are one
    // each, run with the row of the option table: DisplaySettings::SwitchClick and DrawingModeClick.
    void ViewPositionClick();  // the projection of the outside or inside view
    void Btn1Click();
    void Btn2Click();
    void Btn3Click();
    void Btn4Click();
    void Btn5Click();
    void FilesClick();

    // Browsing and loading.
    void FillFileList();
    void ReportLoadResult(const std::string& name, int32_t milliseconds);
    void ReportLoadError();
    bool LoadBOD(const std::string& fileName, const std::string& textureFolder) {
        return Model.LoadBOD(fileName, textureFolder);
    }
    void LoadDefaultModel() { Model.LoadDefaultModel(); }

    // The view (WindowView.h).
    QWidget& Window() override { return *this; }
    QOpenGLWidget& DrawingArea() override;
    void Guard(const std::function<void()>& handler) override;
    void ShowStatus(const std::string& text) override;
    std::string StatusText() const override;
    void SetCaption(const std::string& text) override;
    void AddStatusField(QWidget* field) override;
    void SetBusy(bool busy) override;
    void SetSwitch(const vorlan::SwitchOption& option, bool on) override;
    void SetDrawingMode(const vorlan::DrawingMode* mode) override;
    void ShowEntries(const std::vector<std::string>& names) override;
    int EntryCount() const override;
    int SelectedRow() const override;
    std::string SelectedEntry() const override;
    void SelectRow(int row) override;
    void SelectEntryQuietly(const std::string& name) override;
    bool HasRenderContext() const override { return contextReady_; }
    bool MakeCurrent() override;
    void RequireContext() override;
    void Redraw() override { ReDraw(); }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormClose
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void FitIntoScreen();      // the window's size and place within the screen's available area
    void SetViewProjection();  // the projection of the outside or inside view over the whole drawing area
    QAbstractButton* OptionControl(const char* name) const;
    void RunFirstActivation();
    void StartFirstActivation();  // schedules FormActivate, once

    vorlan::platform::CommandLine commandLine_;
    std::string settingsPath_;
    bool contextReady_ = false;
    bool activated_ = false;
    bool activationStarted_ = false;
    bool activationDone_ = false;
    bool fitted_ = false;  // the first show has fitted the window into its screen
    std::unique_ptr<vorlan::viewer::ModelLoading> loading_;
    std::unique_ptr<vorlan::viewer::DisplaySettings> settings_;
};
