/*
 * Handles the drawing area's view keys and the two overlays on it. The constructor makes the key
 * sheet and the frame-time label as children of the drawing area and registers one window shortcut
 * per key, plus a keypad twin for each digit key. Each shortcut changes the toggles in extras_ or
 * the camera in state_ and asks view_ for a redraw. DrawFrame turns those toggles into a
 * SceneExtras, draws the full or the reduced scene and times it with clock_. ReadSettings and
 * WriteSettings keep the toggles and thicknesses in the View section of the settings file.
 */
#include "ViewKeys.h"

#include "IniFile.h"
#include "Platform.h"
#include "RussianText.h"

#include <GL/gl.h>

#include <QLabel>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QShortcut>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace vorlan::viewer {

namespace {

const char* const kSection = "View";

bool ReadOnOff(const platform::IniFile& ini, const char* key) {
    // Only a trimmed "On" turns a toggle on; a missing key or any other text leaves it off.
    return platform::Trim(ini.ReadString(kSection, key, "Off")) == "On";
}

float ReadThickness(const platform::IniFile& ini, const char* key) {
    const int32_t value = ini.ReadInteger(kSection, key, 1);
    // The stored integer goes through StepThickness with zero steps, the function the + and - keys
    // call with one step; a missing key gives 1.
    return StepThickness(static_cast<float>(value), 0);
}

}  // namespace

// Both labels are children of the drawing area, so they lie over the picture and move with it,
// while the shortcuts belong to the window.
ViewKeys::ViewKeys(ViewerState& state, WindowView& view)
    : QObject(&view.Window()),
      state_(state),
      view_(view),
      sheet_(new QLabel(&view.DrawingArea())),
      frameTime_(new QLabel(&view.DrawingArea())) {
    setObjectName(QStringLiteral("ViewKeys"));
    sheet_->setObjectName(QStringLiteral("KeySheet"));
    sheet_->setText(QString::fromStdString(KeySheetText()));
    sheet_->setTextFormat(Qt::PlainText);
    sheet_->setMargin(10);
    sheet_->setAutoFillBackground(true);
    QPalette palette = sheet_->palette();
    // A translucent pale fill (alpha 235 of 255) that auto-fill paints behind the text, shared
    // with the frame-time label below.
    palette.setColor(QPalette::Window, QColor(255, 255, 240, 235));
    palette.setColor(QPalette::WindowText, Qt::black);
    sheet_->setPalette(palette);
    sheet_->hide();
    frameTime_->setObjectName(QStringLiteral("FrameTime"));
    frameTime_->setTextFormat(Qt::PlainText);
    frameTime_->setMargin(4);
    frameTime_->setAutoFillBackground(true);
    frameTime_->setPalette(palette);
    // Top left corner of the drawing area, 4 pixels in.
    frameTime_->move(4, 4);
    frameTime_->hide();

    // Key text to command. A digit key without Ctrl is a bare key, so it fires only when no other
    // shortcut in the window claims it.
    const std::pair<const char*, std::function<void()>> keys[] = {
        {"1", [this] { AxisView(AxisView::Front, false); }},
        {"Ctrl+1", [this] { AxisView(AxisView::Front, true); }},
        {"3", [this] { AxisView(AxisView::Side, false); }},
        {"Ctrl+3", [this] { AxisView(AxisView::Side, true); }},
        {"7", [this] { AxisView(AxisView::Top, false); }},
        {"Ctrl+7", [this] { AxisView(AxisView::Top, true); }},
        {"5", [this] { AxisView(AxisView::Designed, false); }},
        {"E", [this] { ToggleEdges(); }},
        {"X", [this] { ToggleAxes(); }},
        {"G", [this] { ToggleGrid(); }},
        {"A", [this] { ToggleAntiAliasing(); }},
        {"+", [this] { Thicker(+1); }},
        {"=", [this] { Thicker(+1); }},
        {"-", [this] { Thicker(-1); }},
        {"Z", [this] { ToggleFrameTime(); }},
        {"H", [this] { ToggleKeySheet(); }},
        {"F1", [this] { ToggleKeySheet(); }},
    };
    for (const auto& [sequence, command] : keys) {
        // The keypad's digits too: they come with the keypad modifier.
        for (const bool keypad : {false, true}) {
            QKeySequence keySequence(QString::fromLatin1(sequence));
            if (keypad) {
                // For "Ctrl+1" the key is Key_1 and the modifiers are Ctrl, so its twin becomes
                // Ctrl with the keypad modifier and 1; letters, "+", "=", "-" and "F1" get no
                // twin.
                const Qt::Key digit = keySequence[0].key();
                if (digit < Qt::Key_0 || digit > Qt::Key_9) continue;
                keySequence =
                    QKeySequence(QKeyCombination(keySequence[0].keyboardModifiers() | Qt::KeypadModifier, digit));
            }
            auto* shortcut = new QShortcut(keySequence, &view_.Window());
            // The object name is the sequence's text, so each shortcut can be found by its key.
            shortcut->setObjectName(keySequence.toString());
            // The init-capture copies the command, because the keys table is local and is gone
            // once the constructor returns.
            connect(shortcut, &QShortcut::activated, this, [this, command = command] { view_.Guard(command); });
        }
    }
}

// Plain text with "\n" line breaks; the label shows it with Qt::PlainText, so no markup is read.
std::string ViewKeys::KeySheetText() {
    return "Мышь: левая кнопка \u2014 вращать, правая \u2014 приблизить / отдалить,\n"
           "средняя (или Shift + левая) \u2014 сдвинуть модель, колесо \u2014 приблизить / отдалить.\n"
           "1, 3, 7 (и на цифровой клавиатуре) \u2014 вид спереди, сбоку, сверху; с Ctrl \u2014 с другой стороны;\n"
           "5 \u2014 исходный поворот; Home \u2014 исходный вид; F \u2014 вписать модель в окно.\n"
           "E \u2014 рёбра поверх заливки, X \u2014 оси, G \u2014 сетка под моделью, A \u2014 сглаживание,\n"
           "+ / \u2212 \u2014 толще / тоньше точки и линии, Z \u2014 время кадра и число треугольников.\n"
           "Ctrl+O \u2014 открыть модель, F5 \u2014 загрузить её заново, Ctrl+S \u2014 сохранить рисунок,\n"
           "Page Up / Page Down \u2014 предыдущая / следующая модель списка, F11 \u2014 во весь экран,\n"
           "Esc \u2014 прервать загрузку, Ctrl+Q \u2014 выход.\n"
           "H или F1 \u2014 показать / скрыть эту подсказку.";
}

std::string ViewKeys::AboutText() {
    return "Вид: 1, 3, 7 \u2014 спереди, сбоку, сверху (с Ctrl \u2014 с другой стороны), 5 \u2014 исходный поворот,\r\n"
           "E \u2014 рёбра, X \u2014 оси, G \u2014 сетка, A \u2014 сглаживание, + / \u2212 \u2014 толщина точек и "
           "линий, Z \u2014 время "
           "кадра,\r\n"
           "H или F1 \u2014 все клавиши; средняя кнопка мыши или Shift + левая сдвигают модель.";
}

// Only the toggles and thicknesses come from the file; PixelRatio and ModelBox are filled in for
// each frame by Extras.
void ViewKeys::ReadSettings(const platform::IniFile& ini) {
    extras_.Edges = ReadOnOff(ini, "Edges");
    extras_.Axes = ReadOnOff(ini, "Axes");
    extras_.Grid = ReadOnOff(ini, "Grid");
    extras_.AntiAliasing = ReadOnOff(ini, "AntiAliasing");
    extras_.PointSize = ReadThickness(ini, "PointSize");
    extras_.LineWidth = ReadThickness(ini, "LineWidth");
}

void ViewKeys::WriteSettings(platform::IniFile& ini) const {
    // A first run's file holds the designed sections only: a key is written once it differs from its default,
    // and from then on, so that going back to the default is remembered too.
    const std::string absent(1, '\x01');
    auto write = [&](const char* key, const std::string& value, const char* defaultValue) {
        // With Edges off and no key, nothing is written; once Edges is on, "On" is written; turned
        // off again, the key now exists, so "Off" is written over it.
        if (value != defaultValue || ini.ReadString(kSection, key, absent) != absent)
            ini.WriteString(kSection, key, value);
    };
    auto onOff = [](bool on) { return std::string(on ? "On" : "Off"); };
    // Thicknesses are stored as whole pixels; std::lround rounds halves away from zero, so 2.5 is
    // stored as 3.
    auto pixels = [](float value) { return platform::IntToStr(static_cast<int32_t>(std::lround(value))); };
    write("Edges", onOff(extras_.Edges), "Off");
    write("Axes", onOff(extras_.Axes), "Off");
    write("Grid", onOff(extras_.Grid), "Off");
    write("AntiAliasing", onOff(extras_.AntiAliasing), "Off");
    write("PointSize", pixels(extras_.PointSize), "1");
    write("LineWidth", pixels(extras_.LineWidth), "1");
}

// A copy of the toggles with the per-frame pixel ratio and the box of the model on show added;
// extras_ itself is not changed.
SceneExtras ViewKeys::Extras(float pixelRatio) const {
    SceneExtras extras = extras_;
    extras.PixelRatio = pixelRatio;
    extras.ModelBox = state_.Model.Overview().Box;
    return extras;
}

void ViewKeys::DrawFrame(uint32_t modelList, float pixelRatio) {
    const SceneExtras extras = Extras(pixelRatio);
    const ReducedPicture& reduced = state_.Model.Overview().Reduced;
    const bool dragging = QGuiApplication::mouseButtons() != Qt::NoButton;
    // The choice is clock_'s, given whether any mouse button is held and whether a reduced picture
    // exists.
    const bool drawReduced = clock_.DrawReduced(dragging, !reduced.Empty());
    // The clock runs from just before drawing until after glFinish, so the time covers the GL work
    // and not only the calls that queue it.
    clock_.Start();
    if (drawReduced) {
        DrawReducedScene(state_.Camera, state_.View, extras, reduced);
    } else {
        DrawScene(state_.Camera, state_.View, extras, modelList);
    }
    // Software GL draws when it is asked to finish: the time is the frame's own.
    glFinish();
    const auto triangles = static_cast<int64_t>(state_.Model.Store().Faces.size());
    // The count reported is the reduced picture's points for a reduced frame and the store's faces
    // for a full one.
    clock_.Stop(drawReduced ? static_cast<int64_t>(reduced.Points()) : triangles, drawReduced);
    // The label is refreshed only while it is shown; ToggleFrameTime fills it when it appears.
    if (frameTime_->isVisible()) {
        frameTime_->setText(QString::fromStdString(platform::FrameTimeText(clock_.LastMs(), clock_.LastTriangles())));
        frameTime_->adjustSize();
    }
}

void ViewKeys::DragEnded() {
    // After a drag whose last frame was reduced, one more frame is drawn so that the full model
    // replaces the reduced picture.
    if (clock_.HasFrame() && clock_.LastReduced()) view_.Redraw();
}

void ViewKeys::ToggleFrameTime() {
    if (frameTime_->isVisible()) {
        frameTime_->hide();
        return;
    }
    // Before any frame has been timed the label shows 0 ms.
    frameTime_->setText(QString::fromStdString(
        platform::FrameTimeText(clock_.HasFrame() ? clock_.LastMs() : 0.0, clock_.LastTriangles())));
    frameTime_->adjustSize();
    frameTime_->show();
    view_.Redraw();  // the next frame's own time
}

// The elaborated "enum AxisView" names the type, which the member function of the same name would
// otherwise hide inside the class.
void ViewKeys::AxisView(enum AxisView axisView, bool opposite) {
    TurnToAxisView(state_.Camera, axisView, opposite);
    view_.Redraw();
}

void ViewKeys::ToggleEdges() {
    extras_.Edges = !extras_.Edges;
    view_.Redraw();
}

void ViewKeys::ToggleAxes() {
    extras_.Axes = !extras_.Axes;
    view_.Redraw();
}

void ViewKeys::ToggleGrid() {
    extras_.Grid = !extras_.Grid;
    view_.Redraw();
}

void ViewKeys::ToggleAntiAliasing() {
    extras_.AntiAliasing = !extras_.AntiAliasing;
    view_.Redraw();
}

// Points and lines step together, so the two stay the same thickness.
void ViewKeys::Thicker(int steps) {
    extras_.PointSize = StepThickness(extras_.PointSize, steps);
    extras_.LineWidth = StepThickness(extras_.LineWidth, steps);
    view_.Redraw();
}

void ViewKeys::ToggleKeySheet() {
    if (sheet_->isVisible()) {
        sheet_->hide();
        return;
    }
    // As wide as its lines, or as the drawing area leaves room for, the lines then wrapped.
    const QWidget& area = view_.DrawingArea();
    // With wrapping off, the size hint is the width of the longest line.
    sheet_->setWordWrap(false);
    // Capped to the area less 8 pixels on each side, and never under 1: in a 600-pixel area a
    // 700-pixel sheet becomes 584 wide.
    const int width = std::min(sheet_->sizeHint().width(), std::max(1, area.width() - 16));
    sheet_->setWordWrap(true);
    // With wrapping back on, the height is whatever the lines need at that width, capped the same
    // way.
    sheet_->resize(width, std::min(sheet_->heightForWidth(width), std::max(1, area.height() - 16)));
    // Centred, but never pushed off the left or top when the sheet is larger than the area: a
    // 584-wide sheet in 600 pixels goes to x = 8.
    sheet_->move(std::max(0, (area.width() - sheet_->width()) / 2),
                 std::max(0, (area.height() - sheet_->height()) / 2));
    // Raised so the sheet lies above the frame-time label and the other children of the drawing
    // area.
    sheet_->raise();
    sheet_->show();
}

bool ViewKeys::KeySheetShown() const { return sheet_->isVisible(); }

}  // namespace vorlan::viewer
