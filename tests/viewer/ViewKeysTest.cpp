// The view controls by key and mouse: every key and the pan drags change the picture, and Home (or the same key
// again, for a switch) brings back the start picture; the switches are remembered in a section of their own.
#include "ViewKeys.h"
#include "ViewerTestSupport.h"

#include <QLabel>
#include <QSet>

#include <gtest/gtest.h>

#include <string>

using namespace vorlan;

using namespace viewertest;
using testsupport::TempDir;

namespace {

class ViewKeysTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDialogs dialogs;
    std::string settings() const { return dir.file("viewer.ini"); }
};

void Drag(TForm1& form, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    for (const auto& [x, y, held] :
         {std::tuple{120, 120, Qt::MouseButtons(Qt::NoButton)}, std::tuple{170, 140, buttons}}) {
        const QPointF at(x, y);
        QMouseEvent event(QEvent::MouseMove, at, form.View->mapToGlobal(at), Qt::NoButton, held, modifiers);
        QApplication::sendEvent(form.View, &event);
    }
}

TEST_F(ViewKeysTest, EachKeyAndDragChangesThePictureAndHomeOrTheKeyAgainBringsItBack) {
    auto form = StartViewer(settings(), {Samples() + "/house.bod"});
    if (!form->isActiveWindow()) GTEST_SKIP() << "the window never gets the keyboard here";
    const QImage start = Picture(*form);
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form.get(), key, modifiers);
    };

    // Views along the axes and the pan drags change the camera: Home puts back the start camera.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } turns[] = {
        {Qt::Key_1, Qt::NoModifier},      {Qt::Key_3, Qt::NoModifier},      {Qt::Key_7, Qt::NoModifier},
        {Qt::Key_1, Qt::ControlModifier}, {Qt::Key_3, Qt::ControlModifier}, {Qt::Key_7, Qt::ControlModifier},
        {Qt::Key_1, Qt::KeypadModifier},  {Qt::Key_7, Qt::KeypadModifier},
    };
    for (const auto& turn : turns) {
        press(turn.key, turn.modifiers);
        EXPECT_GT(DifferingPixels(start, Picture(*form)), 100) << turn.key << " " << int(turn.modifiers);
        press(Qt::Key_Home);
        EXPECT_EQ(DifferingPixels(start, Picture(*form)), 0) << turn.key << " " << int(turn.modifiers);
    }
    press(Qt::Key_1);
    press(Qt::Key_5);  // back to the designed turn
    EXPECT_EQ(DifferingPixels(start, Picture(*form)), 0);
    for (const auto& [buttons, modifiers] : {std::pair{Qt::MouseButtons(Qt::MiddleButton), Qt::NoModifier},
                                             std::pair{Qt::MouseButtons(Qt::LeftButton), Qt::ShiftModifier}}) {
        Drag(*form, buttons, modifiers);
        EXPECT_GT(DifferingPixels(start, Picture(*form)), 100) << int(buttons);
        EXPECT_NE(form->Camera.PanX, 0.0f);
        press(Qt::Key_Home);
        EXPECT_EQ(DifferingPixels(start, Picture(*form)), 0) << int(buttons);
    }

    // The overlays are switches: the same key again.
    for (const Qt::Key key : {Qt::Key_E, Qt::Key_X, Qt::Key_G}) {
        press(key);
        EXPECT_GT(DifferingPixels(start, Picture(*form)), 100) << key;
        press(key);
        EXPECT_EQ(DifferingPixels(start, Picture(*form)), 0) << key;
    }

    // Thicker and thinner lines in the lines mode.
    form->Lines->click();
    const QImage lines = Picture(*form);
    press(Qt::Key_Plus);
    press(Qt::Key_Plus);
    EXPECT_GT(DifferingPixels(lines, Picture(*form)), 100);
    press(Qt::Key_Minus);
    press(Qt::Key_Minus);
    EXPECT_EQ(DifferingPixels(lines, Picture(*form)), 0);

    // The key sheet over the drawing area, until the key is pressed again.
    auto* sheet = form->View->findChild<QLabel*>("KeySheet");
    ASSERT_NE(sheet, nullptr);
    for (const Qt::Key key : {Qt::Key_H, Qt::Key_F1}) {
        press(key);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(form->View->rect().contains(sheet->geometry()));
        EXPECT_NE(Text(sheet->text()).find("рёбра"), std::string::npos);
        press(key);
        EXPECT_FALSE(sheet->isVisible());
    }

    // Z: the last frame's time and the model's triangles in a corner, over the picture.
    auto* frameTime = form->View->findChild<QLabel*>("FrameTime");
    ASSERT_NE(frameTime, nullptr);
    press(Qt::Key_Z);
    EXPECT_TRUE(frameTime->isVisible());
    const std::string triangles = std::to_string(form->Model.Store().Faces.size()) + " треугольник";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Text(frameTime->text()).find(triangles) != std::string::npos; }, 5000))
        << Text(frameTime->text());
    EXPECT_EQ(Text(frameTime->text()).rfind("Кадр ", 0), 0u) << Text(frameTime->text());
    press(Qt::Key_Z);
    EXPECT_FALSE(frameTime->isVisible());
    EXPECT_TRUE(dialogs.Messages.empty());
}

// A switches multisampling of the drawing area: off (the default) the edges over the cube are drawn in the
// model's and the edge's own colours only; on, their borders take colours in between.
TEST_F(ViewKeysTest, MultisamplingGivesTheEdgesIntermediateColours) {
    auto form = StartViewer(settings(), {Samples() + "/cube.bod"});
    if (!form->isActiveWindow()) GTEST_SKIP() << "the window never gets the keyboard here";
    QTest::keyClick(form.get(), Qt::Key_E);
    const QImage sharp = Picture(*form);
    QTest::keyClick(form.get(), Qt::Key_A);
    const QImage smooth = Picture(*form);
    QSet<QRgb> sharpColours;
    for (int y = 0; y < sharp.height(); ++y)
        for (int x = 0; x < sharp.width(); ++x) sharpColours.insert(sharp.pixel(x, y));
    int between = 0;
    for (int y = 0; y < smooth.height(); ++y)
        for (int x = 0; x < smooth.width(); ++x)
            if (!sharpColours.contains(smooth.pixel(x, y))) ++between;
    EXPECT_GT(between, 50) << sharpColours.size() << " colours without multisampling";
}

// The switches and thicknesses are saved in [View] and come back at the next start; the designed sections are
// not touched by them.
TEST_F(ViewKeysTest, SwitchesAreRememberedInTheirOwnSection) {
    QImage withEdges;
    {
        auto form = StartViewer(settings(), {Samples() + "/house.bod"});
        if (!form->isActiveWindow()) GTEST_SKIP() << "the window never gets the keyboard here";
        QTest::keyClick(form.get(), Qt::Key_E);
        QTest::keyClick(form.get(), Qt::Key_Plus);
        withEdges = Picture(*form);
    }
    const platform::IniFile ini = platform::IniFile::Load(settings());
    EXPECT_EQ(ini.ReadString("View", "Edges", ""), "On");
    EXPECT_EQ(ini.ReadString("View", "Grid", "default"), "default");  // never changed: not written
    EXPECT_EQ(ini.ReadString("View", "LineWidth", ""), "2");
    EXPECT_EQ(ini.ReadString("Config", "Edges", "absent"), "absent");
    auto form = StartViewer(settings(), {Samples() + "/house.bod"});
    EXPECT_EQ(DifferingPixels(withEdges, Picture(*form)), 0);
}

}  // namespace
