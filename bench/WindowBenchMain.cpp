// vorlan-window-bench [--rounds N] [--screenshot OUT.png]: the large textured torus in the viewer's window.
//
// Times a redraw after a mouse drag inside the drawing area (from the paint event to the end of the frame's
// GL work), against the same view drawn in a headless context of the same size in the same process, round
// after round, and prints the median ratio with the smallest and the largest. With --screenshot it instead
// saves a picture of the window while the model loads, progress bar showing. Runs under an X server (xvfb-run).
#include "BODLoader.h"
#include "HeadlessContext.h"
#include "Main.h"
#include "ModelGenerator.h"
#include "Scene.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSurfaceFormat>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

// Paint events of the drawing area: the time from the event to the end of the frame's GL work, which
// QOpenGLWidget marks with aboutToCompose once paintGL has returned.
class PaintTimer : public QObject {
public:
    explicit PaintTimer(DrawArea* view) : view_(view) {
        view_->installEventFilter(this);
        connect(view_, &QOpenGLWidget::aboutToCompose, this, [this] {
            if (!timing_) return;
            view_->makeCurrent();
            glFinish();
            lastMs = static_cast<double>(timer_.nsecsElapsed()) / 1e6;
            timing_ = false;
            ++frames;
        });
    }
    double lastMs = 0;
    int frames = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            timing_ = true;
            timer_.start();
        }
        return false;
    }

private:
    DrawArea* view_;
    QElapsedTimer timer_;
    bool timing_ = false;
};

void Drag(TForm1& form, int fromX, int fromY, int toX, int toY) {
    for (auto [x, y, buttons] : {std::tuple{fromX, fromY, Qt::NoButton}, std::tuple{toX, toY, Qt::LeftButton}}) {
        const QPointF local(x, y);
        QMouseEvent event(QEvent::MouseMove, local, form.View->mapToGlobal(local), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(form.View, &event);
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::string screenshot;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, static_cast<int>(std::strtol(argv[++i], nullptr, 10)));
        } else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) {
            screenshot = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--screenshot OUT.png]\n", argv[0]);
            return 2;
        }
    }

    // The model, its textures and the window's settings and registrations in a folder of this run's own.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("vorlan-window-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { std::filesystem::remove_all(path); }
    } removeFolder{folder};
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    const std::string model = folder + "/torus.bod";
    modelgen::LargeModelInfo info;
    if (!modelgen::WriteLargeModelTextures(folder + "/") ||
        !(std::ofstream(model, std::ios::binary) << modelgen::GenerateLargeModel({}, &info))) {
        std::fprintf(stderr, "cannot write the model into %s\n", folder.c_str());
        return 1;
    }
    const std::string settings = folder + "/viewer.ini";
    std::ofstream(settings) << "[Path]\nTexturePath=" << folder << "/\n[Config]\nTexture=On\n";

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setAlphaBufferSize(8);
    format.setDepthBufferSize(24);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);
    QApplication app(argc, argv);

    TForm1 form(platform::CommandLine({"vorlan-viewer", model}), settings);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) return 1;
    form.activateWindow();

    if (!screenshot.empty()) {
        auto* progress = form.findChild<QProgressBar*>("LoadProgress");
        // Wait until the bar shows and has moved, then take the window as it is.
        if (!progress || !QTest::qWaitFor([&] { return progress->isVisible(); }, 60000)) {
            std::fprintf(stderr, "the load showed no progress bar\n");
            return 1;
        }
        static_cast<void>(QTest::qWaitFor([&] { return progress->value() > 0 || !form.LoadRunning(); }, 60000));
        const bool saved = form.grab().save(QString::fromStdString(screenshot));
        std::printf("%s: status \"%s\", progress %d/%d\n", saved ? "saved" : "NOT saved", form.StatusText().c_str(),
                    progress->value(), progress->maximum());
        const bool loaded = QTest::qWaitFor([&] { return form.FirstActivationDone(); }, 300000);
        return saved && loaded ? 0 : 1;
    }

    if (!QTest::qWaitFor([&] { return form.FirstActivationDone(); }, 300000)) {
        std::fprintf(stderr, "the model did not load\n");
        return 1;
    }
    std::printf("%zu triangles, %s; window drawing area %dx%d\n", info.triangles, form.StatusText().c_str(),
                form.Viewport()[2], form.Viewport()[3]);

    // The same model and view in a headless context of the drawing area's size. A thread has one context
    // current at a time, whether GLX or EGL: each is let go before the other is made current.
    form.View->doneCurrent();
    HeadlessContext headless(form.Viewport()[2], form.Viewport()[3]);
    SetupInitialGLState();
    ApplyBackgroundColor(form.Settings.BackgroundColor);
    LoadedModel headlessModel;
    if (!headlessModel.LoadBOD(model, folder + "/")) return 1;
    const auto releaseHeadless = [] {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    };
    releaseHeadless();

    PaintTimer paints(form.View);
    std::vector<double> windowMs, headlessMs, ratios;
    for (int round = 0; round < rounds; ++round) {
        const int frames = paints.frames;
        Drag(form, 200, 200, 200 + 15 * (round + 1), 190);
        if (!QTest::qWaitFor([&] { return paints.frames > frames; }, 120000)) {
            std::fprintf(stderr, "no redraw after the drag\n");
            return 1;
        }
        form.View->doneCurrent();
        headless.makeCurrent();
        const ViewOptions view = form.CurrentViewOptions();
        SetProjection(0, 0, headless.width(), headless.height(), view.ViewPosition);
        QElapsedTimer timer;
        timer.start();
        DrawScene(form.Camera, view, headlessModel.ModelList());
        glFinish();
        const double frameMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        releaseHeadless();
        windowMs.push_back(paints.lastMs);
        headlessMs.push_back(frameMs);
        ratios.push_back(paints.lastMs / frameMs);
        std::printf("round %d: window redraw %.1f ms, headless frame %.1f ms, ratio %.2f\n", round + 1, paints.lastMs,
                    frameMs, ratios.back());
    }
    std::printf("window redraw after a drag: median %.1f ms (%.1f .. %.1f)\n", Median(windowMs),
                *std::min_element(windowMs.begin(), windowMs.end()),
                *std::max_element(windowMs.begin(), windowMs.end()));
    std::printf("headless frame of the same view: median %.1f ms (%.1f .. %.1f)\n", Median(headlessMs),
                *std::min_element(headlessMs.begin(), headlessMs.end()),
                *std::max_element(headlessMs.begin(), headlessMs.end()));
    std::printf("window / headless (target <= 1.5): median %.2f x (%.2f .. %.2f, %d rounds)\n", Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                rounds);
    // The headless model's names and list go with its context.
    headless.makeCurrent();
    headlessModel.ReleaseGL();
    releaseHeadless();
    return 0;
}
