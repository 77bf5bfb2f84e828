#include "Main.h"

#include "FileTypes.h"
#include "IniFile.h"
#include "KOLDlg.h"
#include "NameOrder.h"
#include "SettingsFile.h"
#include "Thumbnailer.h"
#include "ViewControls.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QLabel>
#include <QLayout>
#include <QOpenGLContext>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>

#include <GL/gl.h>

#include <cstdio>
#include <stdexcept>

using namespace vorlan;

namespace {

// The keys that the file list keeps for itself while it has the focus: moving through it and typing a name.
bool ListKeepsKey(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: return true;
        default: break;
    }
    const Qt::KeyboardModifiers commands = key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return commands == Qt::NoModifier && !key.text().isEmpty() && key.text().front().isPrint();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The drawing area.

DrawArea::DrawArea(TForm1* form) : QOpenGLWidget(form), form_(form) {
    setObjectName(QStringLiteral("View"));
    setMouseTracking(true);  // moves without a button keep the last mouse position up to date
    // Samples for the A key's anti-aliasing: while it is off (the default) the frame is the designed one, pixel
    // for pixel, and turning it on needs no new surface.
    QSurfaceFormat samples = format();
    samples.setSamples(kAntiAliasingSamples);
    setFormat(samples);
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
    if (context()) form_->ReleaseRenderContext();
}

void DrawArea::paintGL() {
    ++framesDrawn_;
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

void DrawArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton && form_->Keys) form_->Guard([this] { form_->Keys->DragEnded(); });
}

void DrawArea::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();  // logical pixels
    const Qt::MouseButtons held = event->buttons();
    if ((held & Qt::MiddleButton) || ((held & Qt::LeftButton) && (event->modifiers() & Qt::ShiftModifier))) {
        form_->Guard([&] { form_->FormPanMove(at.x(), at.y()); });
        return;
    }
    unsigned buttons = 0;
    if (event->buttons() & Qt::LeftButton) buttons |= kMouseLeft;
    if (event->buttons() & Qt::RightButton) buttons |= kMouseRight;
    const QPoint p = event->position().toPoint();  // logical pixels
    form_->Guard([&] { form_->FormMouseMove(buttons, p.x(), p.y()); });
}

// ---------------------------------------------------------------------------------------------------------
// The window.

TForm1::TForm1(platform::CommandLine commandLine, std::string settingsPath)
    : Settings(state_.Settings),
      Camera(state_.Camera),
      ModelDialog(state_.ModelDialog),
      FolderDialog(state_.FolderDialog),
      Model(state_.Model),
      commandLine_(std::move(commandLine)),
      settingsPath_(settingsPath.empty() ? platform::DefaultSettingsPath(platform::ProgramPath())
                                         : std::move(settingsPath)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    BuildControls();
    loading_ = std::make_unique<viewer::ModelLoading>(state_, *this);
    settings_ = std::make_unique<viewer::DisplaySettings>(state_, *this);
    // The client area of the window at its first start (the frame is the window manager's): the drawing area
    // then gets 582 x 456.
    resize(742, 523);
    ConnectHandlers();
    Comforts = new viewer::WindowComforts(state_, *this, *loading_);
    Keys = new viewer::ViewKeys(state_, *this);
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

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Files && event->type() == QEvent::ShortcutOverride &&
        ListKeepsKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();  // the key goes to the list, not to a shortcut of the window
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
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

    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ShowStatus(platform::Fmt("%s, version %s", renderer ? renderer : "", version ? version : ""));

    ModelDialog.OwnerWindow = this;
    ModelDialog.Title = "Выберите модель";
    ModelDialog.Filter = kModelFileFilter;
    FolderDialog.OwnerWindow = this;

    FillFileList();
    // The clear colour and the blend and drawing-mode state that the stored options ask for, now that there is a
    // context to hold them.
    settings_->ApplyToNewContext();
    LoadDefaultModel();
    Comforts->BuiltInModelShown();
    // An activation that came before the context has waited for it.
    if (activated_) QTimer::singleShot(0, this, [this] { RunFirstActivation(); });
}

void TForm1::ReleaseRenderContext() {
    if (!contextReady_) return;
    View->makeCurrent();
    // The names belong to this context only: the next context starts from none. Deleting them in whatever other
    // context is current would free another window's objects, so a context that cannot be made current is let
    // go with its objects.
    if (QOpenGLContext::currentContext() == View->context())
        Model.ReleaseGL();
    else
        Model.AbandonGL();
    View->doneCurrent();
    contextReady_ = false;
}

void TForm1::FitIntoScreen() {
    const QScreen* shown = screen();
    if (!shown) return;
    const QRect available = shown->availableGeometry();
    // The window manager's frame is not known before the window is shown: room for a usual one.
    const QSize room(std::max(1, available.width() - 10), std::max(1, available.height() - 40));
    if (width() <= room.width() && height() <= room.height()) return;
    if (minimumSizeHint().width() > room.width()) {
        // The top bar is what needs the most width: its buttons give up their designed widths and most of
        // their padding, keeping room for their captions.
        if (auto* bar = qobject_cast<QBoxLayout*>(P1->layout())) {
            bar->setSpacing(4);
            bar->setContentsMargins(4, 8, 4, 8);
        }
        for (QPushButton* button : {Btn1, Btn2, Btn3, Btn4, Btn5}) {
            button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 8);
            button->setSizePolicy(QSizePolicy::Preferred, button->sizePolicy().verticalPolicy());
        }
    }
    resize(std::min(width(), room.width()), std::min(height(), room.height()));
    move(available.topLeft());
    // The new minimum of the top bar counts only once its layout has run: the size once more then.
    QTimer::singleShot(0, this, [this, room] {
        if (width() > room.width() || height() > room.height())
            resize(std::min(width(), room.width()), std::min(height(), room.height()));
    });
}

void TForm1::showEvent(QShowEvent* event) {
    // A screen too small for the designed size (a large scale on a small screen) gets the window within its
    // free area; the sizes of the controls are known once the window is about to show.
    if (!event->spontaneous() && !fitted_) {
        fitted_ = true;
        FitIntoScreen();
    }
    QMainWindow::showEvent(event);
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
    loading_->Start(fileName, platform::ExtractFileName(fileName));
}

bool TForm1::FirstActivationDone() const { return activationDone_ && !LoadRunning(); }

bool TForm1::LoadRunning() const { return loading_ && loading_->Running(); }

void TForm1::closeEvent(QCloseEvent* event) {
    // FormClose: closing the main window frees it, which ends the program. A load still running stops now: its
    // read ends at its next check, and a read that has just ended is not put in place in a closing window (with
    // the largest models that alone would take seconds).
    if (loading_) loading_->Cancel();
    setAttribute(Qt::WA_DeleteOnClose);
    event->accept();
}

void TForm1::ReadSettings(const std::string& path) {
    const platform::IniFile ini = platform::IniFile::Load(path);
    settings_->Read(ini);
    Comforts->ReadSettings(ini);
    Keys->ReadSettings(ini);
}

void TForm1::WriteSettings(const std::string& path) {
    std::string why;
    const bool saved = platform::UpdateSettingsFile(
        path,
        [this](platform::IniFile& ini) {
            settings_->Write(ini);
            Comforts->WriteSettings(ini);
            Keys->WriteSettings(ini);
        },
        why);
    // The window is closing: no box, one line for whoever started the program.
    if (!saved) std::fprintf(stderr, "vorlan-viewer: the settings are not saved: %s\n", why.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Drawing and navigation.

void TForm1::ReDraw() {
    if (View) View->update();
}

void TForm1::FormPaint() {
    if (!contextReady_) return;
    // Qt resets the viewport before every paint; put back the one of the last projection.
    const std::array<int, 4>& viewport = state_.Viewport;
    if (viewport[2] > 0 && viewport[3] > 0) glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    Comforts->BeforePaint();
    Keys->DrawFrame(Model.ModelList(), static_cast<float>(View->devicePixelRatioF()));
}

// The drawing area paints itself right after a resize: asking for another frame would draw a large model twice.
void TForm1::FormResize() { SetViewProjection(); }

void TForm1::ViewPositionClick() {
    SetViewProjection();
    ReDraw();
}

void TForm1::SetViewProjection() {
    if (!MakeCurrent()) return;
    // The viewport covers the whole drawing area in device pixels.
    const qreal ratio = View->devicePixelRatioF();
    const int w = qRound(View->width() * ratio);
    const int h = qRound(View->height() * ratio);
    if (SetProjection(0, 0, w, h, state_.View.ViewPosition)) state_.Viewport = {0, 0, w, h};
}

void TForm1::FormMouseMove(unsigned buttons, int x, int y) {
    if (NavigateMouseMove(Camera, state_.View, buttons, x, y)) ReDraw();
}

void TForm1::FormPanMove(int x, int y) {
    if (NavigatePanMove(Camera, state_.View, x, y, View->width(), View->height())) ReDraw();
}

// ---------------------------------------------------------------------------------------------------------
// The buttons and the list: the controllers' commands.

void TForm1::Btn1Click() { loading_->OpenModel(); }
void TForm1::Btn2Click() { loading_->ChooseModelFolder(); }
void TForm1::Btn3Click() { loading_->ChooseTextureFolder(); }
void TForm1::Btn4Click() { settings_->ChooseBackgroundColor(); }
void TForm1::FilesClick() { loading_->LoadSelectedEntry(); }
void TForm1::FillFileList() { loading_->ListModelFolder(); }
void TForm1::ReportLoadResult(const std::string& name, int32_t milliseconds) {
    loading_->ShowLoadResult(name, milliseconds);
}
void TForm1::ReportLoadError() { loading_->ShowLoadError(); }

void TForm1::Btn5Click() {
    const std::string text =
        "Vorlan Model viewer, версия 1.2\r\n"
        "\r\n"
        "Программа просмотра моделей Vorlan (*.bod, *.pbd): проект Vorlan Model viewer.\r\n"
        "Построена на Qt, OpenGL (Mesa), GLU, zlib и libjpeg-turbo.\r\n"
        "\r\n"
        "Посвящается всем, кто создаёт модели Vorlan.\r\n"
        "\r\n" +
        Comforts->KeysText() + "\r\n" + viewer::ViewKeys::AboutText();
    Dialogs().ShowMessage(this, "О программе", text, MessageIcon::Information);
}
