#include "Main.h"

#include "BODLoader.h"
#include "FileTypes.h"
#include "IniFile.h"
#include "NameOrder.h"
#include "SettingsFile.h"
#include "ModelLoading.h"
#include "Thumbnailer.h"
#include "WindowComforts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

using namespace vorlan;

namespace fs = std::filesystem;

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

const char* OnOff(bool on) { return on ? "On" : "Off"; }

// List entries sort the Russian way, without regard to case.
class FileItem : public QListWidgetItem {
public:
    explicit FileItem(const std::string& name)
        : QListWidgetItem(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size())))) {
        setData(Qt::UserRole, QByteArray(name.data(), qsizetype(name.size())));
    }
    bool operator<(const QListWidgetItem& other) const override {
        return vorlan::viewer::NameOrderLess(text(), other.text());
    }
};

std::string ItemName(const QListWidgetItem* item) { return item->data(Qt::UserRole).toByteArray().toStdString(); }

}  // namespace

std::string ApplicationErrorText(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

// ---------------------------------------------------------------------------------------------------------
// The drawing area.

DrawArea::DrawArea(TForm1* form) : QOpenGLWidget(form), form_(form) {
    setObjectName(QStringLiteral("View"));
    setMouseTracking(true);  // moves without a button keep the last mouse position up to date
    setMinimumSize(1, 1);
}

DrawArea::~DrawArea() {
    ReleaseGL();
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

void DrawArea::initializeGL() {
    // The model's textures and display list live in this context; when Qt drops it (the widget leaves its window, or the
    // program ends) they go with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &DrawArea::ReleaseGL, Qt::DirectConnection);
    form_->Guard([this] { form_->SetupRenderContext(); });
}

void DrawArea::ReleaseGL() {
    if (!context() || !form_->contextReady_) return;
    makeCurrent();
    // The names belong to this context only: the next context starts from none. Deleting them in whatever other
    // context is current would free another window's objects, so a context that cannot be made current is let
    // go with its objects.
    if (QOpenGLContext::currentContext() == context())
        form_->Model.ReleaseGL();
    else
        form_->Model.AbandonGL();
    doneCurrent();
    form_->contextReady_ = false;
}

void DrawArea::paintGL() {
    // Qt resets the viewport before every paint; put back the one of the last projection.
    if (viewport[2] > 0 && viewport[3] > 0) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    try {
        form_->FormPaint();
    } catch (const std::exception& e) {
        // No modal box inside a paint: show it once the paint is over.
        const std::string text = e.what();
        QTimer::singleShot(0, form_, [form = form_, text] {
            Dialogs().ShowMessage(form, kApplicationTitle, ApplicationErrorText(text), MessageIcon::Error);
        });
    } catch (...) {
        QTimer::singleShot(0, form_, [form = form_] {
            Dialogs().ShowMessage(form, kApplicationTitle, "Unknown error.", MessageIcon::Error);
        });
    }
}

void DrawArea::resizeGL(int, int) {
    form_->Guard([this] { form_->FormResize(); });
}

void DrawArea::mouseMoveEvent(QMouseEvent* event) {
    unsigned buttons = 0;
    if (event->buttons() & Qt::LeftButton) buttons |= kMouseLeft;
    if (event->buttons() & Qt::RightButton) buttons |= kMouseRight;
    const QPoint p = event->position().toPoint();  // logical pixels
    form_->Guard([&] { form_->FormMouseMove(buttons, p.x(), p.y()); });
}

// ---------------------------------------------------------------------------------------------------------
// The window and its controls.

TForm1::TForm1(platform::CommandLine commandLine, std::string settingsPath)
    : commandLine_(std::move(commandLine)),
      settingsPath_(settingsPath.empty() ? platform::DefaultSettingsPath(platform::ProgramPath())
                                         : std::move(settingsPath)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(Q(kApplicationTitle));
    BuildControls();
    loading_ = std::make_unique<ModelLoading>(*this);
    // The client area of the window at its first start (the frame is the window manager's): the drawing area
    // then gets 582 x 456.
    resize(742, 523);
    ConnectHandlers();
    Comforts = new vorlan::viewer::WindowComforts(*this);
    Guard([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // A load still running is cancelled; its thread ends before anything it could report to goes.
    loading_.reset();
    // FormDestroy: settings first, then the GL context (with the drawing area).
    try {
        WriteSettings(settingsPath_);
    } catch (...) {
        // Nothing may leave a destructor; a save that could not be made has said so on stderr.
    }
    delete View;
    View = nullptr;
}

void TForm1::Guard(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        Dialogs().ShowMessage(this, kApplicationTitle, vorlan::viewer::ErrorBoxText(e), MessageIcon::Error);
    } catch (...) {
        // Nothing may leave a handler into Qt, whatever was thrown.
        Dialogs().ShowMessage(this, kApplicationTitle, "Unknown error.", MessageIcon::Error);
    }
}

void TForm1::SetStatus(const std::string& text) { Status->showMessage(Q(text)); }

std::string TForm1::StatusText() const { return Status->currentMessage().toStdString(); }

void TForm1::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }

void TForm1::SetRadio(QRadioButton* button, bool on) {
    if (button->isChecked() == on) return;
    if (on) {
        button->setChecked(true);  // turns the other two off
    } else {
        // An exclusive radio button cannot be turned off by itself; a drawing mode that matches none of the
        // three leaves all of them off.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

bool TForm1::MakeCurrent() {
    if (!contextReady_) return false;  // before the context exists the GL side of a handler has nothing to act on
    View->makeCurrent();
    // makeCurrent reports nothing: a context that could not be made current is not the current one.
    return QOpenGLContext::currentContext() == View->context();
}

void TForm1::RequireContext() {
    // A load builds textures and a display list in whatever context is current: without this one they would land in
    // another window's context, or nowhere, while the caption reported a loaded model.
    if (!MakeCurrent()) throw std::runtime_error("There is no OpenGL context to load the model into");
}

ViewOptions TForm1::CurrentViewOptions() const {
    ViewOptions o;
    o.UseTextures = UseTextures->isChecked();
    o.MaterialColor = MaterialColor->isChecked();
    o.ViewPosition = ViewPosition->isChecked();
    o.Lights = Lights->isChecked();
    o.Transp = Transp->isChecked();
    o.RotateX = RotateX->isChecked();
    o.RotateY = RotateY->isChecked();
    return o;
}

// ---------------------------------------------------------------------------------------------------------
// Life cycle.

void TForm1::FormCreate() {
    const std::string program = platform::ProgramPath();
    shell::RegisterFileType(".bod", "Неупакованная модель Vorlan", "Просмотр", program, 0, true, true);
    shell::RegisterFileType(".pbd", "Упакованная модель Vorlan", "Просмотр", program, 0, true, true);
    shell::RegisterThumbnailer(program);
    ReadSettings(settingsPath_);
    // The rest of the creation needs the GL context, which Qt makes when the window is first shown:
    // SetupRenderContext goes on from there, before the first paint.
}

void TForm1::SetupRenderContext() {
    contextReady_ = true;
    View->makeCurrent();
    SetupInitialGLState();
    Camera = CameraState{};
    ApplyBackgroundColor(Settings.BackgroundColor);

    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    SetStatus(platform::Fmt("%s, version %s", renderer ? renderer : "", version ? version : ""));

    ModelDialog.OwnerWindow = this;
    ModelDialog.Title = "Выберите модель";
    ModelDialog.Filter = "Упакованные модели (*.pbd)|*.pbd|Неупакованные модели (*.bod)|*.bod|Все файлы|*.*";
    FolderDialog.OwnerWindow = this;

    FillFileList();
    // The blend state that the stored glow and transparency options ask for, now that there is a context to
    // hold it. Only the GL side of the two handlers: their option texts keep the form the file gave them.
    ApplyGlow(Lights->isChecked(), Transp->isChecked());
    ApplyTransparency(Transp->isChecked(), Lights->isChecked());
    ApplyDrawingMode(Settings.ModelType);  // anything but the three names keeps the filled default
    LoadDefaultModel();
    Comforts->BuiltInModelShown();
    // An activation that came before the context has waited for it.
    if (activated_) QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) StartFirstActivation();
}

void TForm1::StartFirstActivation() {
    // Only the first activation loads the command-line model; message boxes and dialogs give the window back its
    // activation many times.
    if (activated_) return;
    activated_ = true;
    QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
}

void TForm1::RunFirstActivation() {
    // The command-line model goes into the drawing area's context; SetupRenderContext calls again once it exists.
    // Started only once, though a box shown by the load may run the event loop with a second call queued.
    if (activationStarted_ || !contextReady_) return;
    activationStarted_ = true;
    Guard([this] { FormActivate(); });
    activationDone_ = true;
}

void TForm1::FormActivate() {
    if (commandLine_.ParamCount() == 0) return;
    const std::string fileName = commandLine_.ParamStr(1);
    // As every load: the window has been painted already, and the new model gets a frame of its own.
    LoadModel(fileName, platform::ExtractFileName(fileName));
}

bool TForm1::FirstActivationDone() const { return activationDone_ && !LoadRunning(); }

bool TForm1::LoadRunning() const { return loading_ && loading_->Running(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // FormClose: closing the main window frees it, which ends the program.
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

// ---------------------------------------------------------------------------------------------------------
// Drawing and navigation.

void TForm1::ReDraw() {
    if (View) View->update();
}

void TForm1::FormPaint() {
    if (!contextReady_) return;
    Comforts->BeforePaint();
    DrawScene(Camera, CurrentViewOptions(), Model.ModelList());
}

void TForm1::FormResize() { ViewPositionClick(); }

void TForm1::ViewPositionClick() {
    const bool outside = ViewPosition->isChecked();
    Settings.ViewPosition = outside ? "External" : "Internal";
    if (MakeCurrent()) {
        // The viewport covers the whole drawing area in device pixels.
        const qreal ratio = View->devicePixelRatioF();
        const int w = qRound(View->width() * ratio);
        const int h = qRound(View->height() * ratio);
        if (SetProjection(0, 0, w, h, outside)) {
            View->viewport[0] = 0;
            View->viewport[1] = 0;
            View->viewport[2] = w;
            View->viewport[3] = h;
        }
    }
    ReDraw();
}

void TForm1::FormMouseMove(unsigned buttons, int x, int y) {
    if (NavigateMouseMove(Camera, CurrentViewOptions(), buttons, x, y)) ReDraw();
}

// ---------------------------------------------------------------------------------------------------------
// Display options.

void TForm1::PointsClick() {
    Settings.ModelType = "Points";
    if (MakeCurrent()) ApplyDrawingMode(Settings.ModelType);
    ReDraw();
}

void TForm1::LinesClick() {
    Settings.ModelType = "Lines";
    if (MakeCurrent()) ApplyDrawingMode(Settings.ModelType);
    ReDraw();
}

void TForm1::FillsClick() {
    Settings.ModelType = "Fill";
    if (MakeCurrent()) ApplyDrawingMode(Settings.ModelType);
    ReDraw();
}

void TForm1::LightsClick() {
    Settings.Light = OnOff(Lights->isChecked());
    if (MakeCurrent()) ApplyGlow(Lights->isChecked(), Transp->isChecked());
    ReDraw();
}

void TForm1::TranspClick() {
    Settings.Transparency = OnOff(Transp->isChecked());
    if (MakeCurrent()) ApplyTransparency(Transp->isChecked(), Lights->isChecked());
    ReDraw();
}

void TForm1::UseTexturesClick() {
    Settings.Texture = OnOff(UseTextures->isChecked());
    ReDraw();  // the frame switches texturing to match the box
}

void TForm1::MaterialColorClick() {
    Settings.MaterialColor = OnOff(MaterialColor->isChecked());
    ReDraw();  // the frame switches colour material to match the box
}

void TForm1::Btn4Click() {
    Settings.BackgroundColor = ExecuteColorDialog(this, Settings.BackgroundColor);
    if (MakeCurrent()) ApplyBackgroundColor(Settings.BackgroundColor);
    ReDraw();
}

// ---------------------------------------------------------------------------------------------------------
// Browsing and loading.

void TForm1::FillFileList() {
    Files->clear();
    // A folder text is a folder even when a hand-edited settings file left off its closing "/".
    const std::string folder = Settings.BODPath.empty() ? std::string(".") : Settings.BODPath;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code kindError;
        if (it->is_directory(kindError)) continue;
        const std::string name = it->path().filename().string();
        if (IsModelFileName(name)) Files->addItem(new FileItem(name));
    }
}

void TForm1::LoadModel(const std::string& fileName, const std::string& shownName, bool fromList) {
    RequireContext();
    // The read runs on a thread of its own; the reports come when it ends (ModelLoading.cpp).
    loading_->Start(fileName, shownName, fromList);
}

void TForm1::FilesClick() {
    const QList<QListWidgetItem*> selected = Files->selectedItems();
    if (selected.isEmpty()) return;
    const std::string name = ItemName(selected.first());
    LoadModel(platform::IncludeTrailingSlash(Settings.BODPath) + name, name, true);
}

void TForm1::Btn1Click() {
    if (!ExecuteOpenDialog(ModelDialog)) return;
    LoadModel(ModelDialog.FileName, platform::ExtractFileName(ModelDialog.FileName));
}

void TForm1::Btn2Click() {
    FolderDialog.FileName = Settings.BODPath;
    FolderDialog.Title = "Выберите папку с моделями";
    if (!ExecuteFolderDialog(FolderDialog)) return;
    Settings.BODPath = FolderDialog.FileName;
    FillFileList();
    SetStatus(platform::Fmt("Найдено %d моделей", static_cast<int32_t>(Files->count())));
}

void TForm1::Btn3Click() {
    FolderDialog.FileName = Settings.TexturePath;
    FolderDialog.Title = "Выберите папку с текстурами";
    if (!ExecuteFolderDialog(FolderDialog)) return;
    Settings.TexturePath = FolderDialog.FileName;
}

void TForm1::Btn5Click() {
    const std::string text =
        "Vorlan Model viewer, версия 1.2\r\n"
        "\r\n"
        "Программа просмотра моделей Vorlan (*.bod, *.pbd): проект Vorlan Model viewer.\r\n"
        "Построена на Qt, OpenGL (Mesa), GLU, zlib и libjpeg-turbo.\r\n"
        "\r\n"
        "Посвящается всем, кто создаёт модели Vorlan.\r\n"
        "\r\n" +
        vorlan::viewer::WindowComforts::KeysText();
    Dialogs().ShowMessage(this, "О программе", text, MessageIcon::Information);
}

void TForm1::ReportLoadResult(const std::string& name, int32_t milliseconds) {
    SetStatus(platform::Fmt("Модель %s загружена за %d мс", name, milliseconds));
    SetCaption(platform::Fmt("Vorlan model viewer - [%s]", name));
}

void TForm1::ReportLoadError() {
    Dialogs().ShowMessage(this, "Ошибка!", "Ошибка чтения файла!", MessageIcon::Error);
    SetCaption("Vorlan model viewer");
    SetStatus("");
}

// ---------------------------------------------------------------------------------------------------------
// Settings.

void TForm1::ReadSettings(const std::string& path) {
    const platform::IniFile ini = platform::IniFile::Load(path);
    auto text = [&ini](const char* section, const char* key, const char* defaultValue) {
        return platform::Trim(ini.ReadString(section, key, defaultValue));
    };
    // Each text is stored before its control is set: a control whose state changes runs its handler, which
    // puts the standard form of the new state in its place.
    Settings.BODPath = text("Path", "BODPath", "");
    Settings.TexturePath = text("Path", "TexturePath", "");
    Settings.BackgroundColor = ini.ReadInteger("Config", "BackgroundColor", vorlan::kDefaultBackgroundColor);
    Settings.ModelType = text("Config", "ModelType", "Fill");
    SetRadio(Points, Settings.ModelType == "Points");
    SetRadio(Lines, Settings.ModelType == "Lines");
    SetRadio(Fills, Settings.ModelType == "Fill");
    Settings.Light = text("Config", "Light", "Off");
    Lights->setChecked(Settings.Light == "On");
    Settings.MaterialColor = text("Config", "MaterialColor", "On");
    MaterialColor->setChecked(Settings.MaterialColor == "On");
    Settings.Texture = text("Config", "Texture", "Off");
    UseTextures->setChecked(Settings.Texture == "On");
    Settings.RotateX = text("Config", "RotateX", "On");
    RotateX->setChecked(Settings.RotateX == "On");
    Settings.RotateY = text("Config", "RotateY", "On");
    RotateY->setChecked(Settings.RotateY == "On");
    Settings.Transparency = text("Config", "Transparency", "Off");
    Transp->setChecked(Settings.Transparency == "On");
    Settings.ViewPosition = text("Config", "ViewPosition", "External");
    ViewPosition->setChecked(Settings.ViewPosition == "External");
    Comforts->ReadSettings(ini);
}

void TForm1::WriteSettings(const std::string& path) {
    std::string why;
    const bool saved = platform::UpdateSettingsFile(
        path,
        [this](platform::IniFile& ini) {
            ini.WriteString("Path", "BODPath", Settings.BODPath);
            ini.WriteString("Path", "TexturePath", Settings.TexturePath);
            ini.WriteString("Config", "BackgroundColor", platform::IntToStr(Settings.BackgroundColor));
            ini.WriteString("Config", "ModelType", Settings.ModelType);
            ini.WriteString("Config", "Light", Settings.Light);
            ini.WriteString("Config", "Texture", Settings.Texture);
            ini.WriteString("Config", "MaterialColor", Settings.MaterialColor);
            ini.WriteString("Config", "RotateX", Settings.RotateX);
            ini.WriteString("Config", "RotateY", Settings.RotateY);
            ini.WriteString("Config", "Transparency", Settings.Transparency);
            ini.WriteString("Config", "ViewPosition", Settings.ViewPosition);
            Comforts->WriteSettings(ini);
        },
        why);
    // The window is closing: no box, one line for whoever started the program.
    if (!saved) std::fprintf(stderr, "vorlan-viewer: the settings are not saved: %s\n", why.c_str());
}
