// The main window TForm1: every control of the viewer, the life cycle (creation, first activation, close,
// destroy), drawing through the scene, the display options, browsing and loading models, and the settings file.
#pragma once

#include "BODLoader.h"
#include "DrawingRules.h"
#include "KOLDlg.h"
#include "Platform.h"
#include "Scene.h"

#include <QMainWindow>
#include <QOpenGLWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStatusBar;
class ModelLoading;
class TForm1;
namespace vorlan::viewer {
class WindowComforts;
}

inline constexpr const char* kApplicationTitle = "Vorlan Model viewer";

// The text of the application's error box: a "." is added when the last character's code is above that of ".".
std::string ApplicationErrorText(const std::string& message);

// The drawing area: the part of the window that the two panels and the status bar leave free.
class DrawArea : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit DrawArea(TForm1* form);
    ~DrawArea() override;
    // Viewport of the last projection, in device pixels.
    int viewport[4] = {0, 0, 0, 0};

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeGL(int w, int h) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void ReleaseGL();
    TForm1* form_;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // settingsPath "" means platform::DefaultSettingsPath of the running program.
    explicit TForm1(vorlan::platform::CommandLine commandLine, std::string settingsPath = {});
    ~TForm1() override;  // FormDestroy

    // Controls, named as the form names them.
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
    DrawArea* View;
    // Drops, the wheel, shortcuts, reloading, the statistics field, recent files (WindowComforts.h).
    vorlan::viewer::WindowComforts* Comforts = nullptr;

    // The folders and the background colour, and the option texts as the settings file stores them.
    struct Options {
        std::string BODPath;
        std::string TexturePath;
        int32_t BackgroundColor = vorlan::kDefaultBackgroundColor;
        std::string ModelType = "Fill";
        std::string Light = "Off";
        std::string MaterialColor = "On";
        std::string Texture = "Off";
        std::string RotateX = "On";
        std::string RotateY = "On";
        std::string Transparency = "Off";
        std::string ViewPosition = "External";
    } Settings;

    TOpenSave ModelDialog;
    TOpenSave FolderDialog;
    vorlan::CameraState Camera;
    // The model the window shows, with its textures and display list in the drawing area's context.
    vorlan::LoadedModel Model;

    const std::string& SettingsPath() const { return settingsPath_; }
    std::string StatusText() const;
    // True once the GL context exists and the creation steps that need it have run.
    bool HasRenderContext() const { return contextReady_; }
    // True once the first activation's work (the command-line model) has run and its load has ended.
    bool FirstActivationDone() const;
    // True while a model load is running (its read, before the model is put in place).
    bool LoadRunning() const;
    const ModelLoading& Loading() const { return *loading_; }
    ModelLoading& Loading() { return *loading_; }
    vorlan::ViewOptions CurrentViewOptions() const;

    // Life cycle.
    void FormCreate();
    void FormActivate();
    void ReadSettings(const std::string& path);
    void WriteSettings(const std::string& path);

    // Drawing and navigation.
    void ReDraw();
    void FormPaint();
    void FormResize();
    void FormMouseMove(unsigned buttons, int x, int y);

    // Handlers of the controls.
    void ViewPositionClick();
    void PointsClick();
    void LinesClick();
    void FillsClick();
    void LightsClick();
    void TranspClick();
    void UseTexturesClick();
    void MaterialColorClick();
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

    // Runs a handler; an exception it raises ends it and shows the application's error box.
    void Guard(const std::function<void()>& handler);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;  // FormClose

private:
    friend class DrawArea;
    friend class vorlan::viewer::WindowComforts;
    friend class ModelLoading;
    void BuildControls();
    void ConnectHandlers();
    void SetStatus(const std::string& text);
    void SetCaption(const std::string& text);
    void SetRadio(QRadioButton* button, bool on);
    bool MakeCurrent();     // true when the drawing area's context is ready and now current
    void RequireContext();  // MakeCurrent, or an error that ends the handler
    void RunFirstActivation();
    void SetupRenderContext();  // the creation steps that need the GL context; runs in initializeGL
    // fromList: the load is the file list's new selection.
    void LoadModel(const std::string& fileName, const std::string& shownName, bool fromList = false);
    // The design's names for the window's model: thin calls on Model.
    bool LoadBOD(const std::string& fileName, const std::string& textureFolder) {
        return Model.LoadBOD(fileName, textureFolder);
    }
    void LoadDefaultModel() { Model.LoadDefaultModel(); }
    void StartFirstActivation();  // schedules FormActivate, once

    vorlan::platform::CommandLine commandLine_;
    std::string settingsPath_;
    bool contextReady_ = false;
    bool activated_ = false;
    bool activationStarted_ = false;
    bool activationDone_ = false;
    std::unique_ptr<ModelLoading> loading_;
};
