// The view controls' arithmetic without GL: pan, axis views, thickness steps, the grid's layout, the edges'
// colour and the choice of the reduced picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "ViewControls.h"

using namespace vorlan;

namespace {

double Dot(const TVector3& a, const TVector3& b) { return double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z; }

TEST(Pan, KeepsThroughTurnsAndZoomsAndGoesWithTheStartCamera) {
    const ViewOptions options;
    CameraState camera;
    NavigateMouseMove(camera, options, 0, 100, 100);
    ASSERT_TRUE(NavigatePanMove(camera, options, 130, 80, 600, 400));
    EXPECT_GT(camera.PanX, 0.0f);  // right and up, as the pointer went
    EXPECT_GT(camera.PanY, 0.0f);
    EXPECT_EQ(camera.LastMouseX, 130);
    EXPECT_EQ(camera.LastMouseY, 80);
    // Doubling the movement doubles the pan, on a drawing area of the same height whatever its width.
    CameraState twice = camera;
    twice.PanX = twice.PanY = 0.0f;
    PanView(twice, options, 60, -40, 300, 400);
    EXPECT_FLOAT_EQ(twice.PanX, 2 * camera.PanX);
    EXPECT_FLOAT_EQ(twice.PanY, 2 * camera.PanY);

    const float panX = camera.PanX, panY = camera.PanY;
    NavigateMouseMove(camera, options, kMouseLeft, 170, 60);   // a turn
    NavigateMouseMove(camera, options, kMouseRight, 170, 90);  // a zoom
    TurnToAxisView(camera, AxisView::Top);
    EXPECT_EQ(camera.PanX, panX);
    EXPECT_EQ(camera.PanY, panY);
    EXPECT_EQ(CameraState{}.PanX, 0.0f);
    EXPECT_EQ(CameraState{}.PanY, 0.0f);
}

TEST(Pan, RefusesAnEmptyDrawingAreaAndOffsetsBeyondReach) {
    const ViewOptions options;
    for (const auto& [w, h] : {std::pair{0, 400}, std::pair{600, 0}, std::pair{-5, 400}}) {
        CameraState camera;
        EXPECT_FALSE(PanView(camera, options, 10, 10, w, h)) << w << "x" << h;
        EXPECT_EQ(camera.PanX, 0.0f);
        EXPECT_EQ(camera.PanY, 0.0f);
    }
    // Extreme pointer positions: the difference does not overflow, and the pan stays finite.
    CameraState camera;
    camera.LastMouseX = std::numeric_limits<int32_t>::min();
    for (int i = 0; i < 3; ++i) {
        NavigatePanMove(camera, options, std::numeric_limits<int32_t>::max(), 0, 1, 1);
        camera.LastMouseX = std::numeric_limits<int32_t>::min();
    }
    EXPECT_TRUE(std::isfinite(camera.PanX));
    // The pan taken before is kept when a move is refused.
    CameraState small;
    PanView(small, options, 3, 0, 600, 400);
    const float kept = small.PanX;
    small.LastMouseX = std::numeric_limits<int32_t>::min();
    NavigatePanMove(small, options, std::numeric_limits<int32_t>::max(), 0, 1, 1);
    EXPECT_EQ(small.PanX, kept);
}

TEST(AxisViews, TurnOnlyAndLeaveACameraTheMouseCanTurnOn) {
    struct Case {
        AxisView view;
        bool opposite;
        TVector3 eye;
    };
    const CameraState start;
    const Case cases[] = {
        {AxisView::Front, false, {0, 0, 1}},       {AxisView::Front, true, {0, 0, -1}},
        {AxisView::Side, false, {1, 0, 0}},        {AxisView::Side, true, {-1, 0, 0}},
        {AxisView::Top, false, {0, 1, 0}},         {AxisView::Top, true, {0, -1, 0}},
        {AxisView::Designed, false, start.EyeDir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.view) << (c.opposite ? " opposite" : ""));
        CameraState camera;
        camera.ViewDistance = 7.0f;
        camera.PanX = 1.5f;
        NavigateMouseMove(camera, ViewOptions{}, 0, 10, 10);
        NavigateMouseMove(camera, ViewOptions{}, kMouseLeft, 60, 40);
        TurnToAxisView(camera, c.view, c.opposite);
        EXPECT_EQ(camera.EyeDir.X, c.eye.X);
        EXPECT_EQ(camera.EyeDir.Y, c.eye.Y);
        EXPECT_EQ(camera.EyeDir.Z, c.eye.Z);
        // The start camera's up is not at right angles to its eye (the first turn settles it); the axis views'
        // are.
        if (c.view != AxisView::Designed) {
            EXPECT_NEAR(Dot(camera.UpDir, camera.EyeDir), 0.0, 1e-6);
        }
        EXPECT_NEAR(Dot(camera.UpDir, camera.UpDir), 1.0, 1e-6);
        EXPECT_EQ(camera.ViewDistance, 7.0f);
        EXPECT_EQ(camera.PanX, 1.5f);
        // The next drag turns from here, as from any camera.
        NavigateMouseMove(camera, ViewOptions{}, kMouseLeft, 70, 40);
        EXPECT_NEAR(Dot(camera.EyeDir, camera.EyeDir), 1.0, 1e-5);
        EXPECT_NE(camera.EyeDir.X, c.eye.X);
    }
    // Back to the designed turn gives the start picture's turn to the bit.
    CameraState camera;
    TurnToAxisView(camera, AxisView::Top, true);
    TurnToAxisView(camera, AxisView::Designed);
    EXPECT_EQ(camera.EyeDir.X, start.EyeDir.X);
    EXPECT_EQ(camera.EyeDir.Y, start.EyeDir.Y);
    EXPECT_EQ(camera.EyeDir.Z, start.EyeDir.Z);
    EXPECT_EQ(camera.UpDir.Y, 1.0f);
}

TEST(Thickness, StepsByWholePixelsWithinTheRange) {
    struct Case {
        float value;
        int steps;
        float result;
    };
    const Case cases[] = {
        {1.0f, 1, 2.0f},  {2.0f, -1, 1.0f},   {1.0f, -1, 1.0f},     {10.0f, 1, 10.0f},
        {9.0f, 5, 10.0f}, {50.0f, 0, 10.0f},  {-3.0f, 0, 1.0f},     {std::nanf(""), 1, 2.0f},
        {2.5f, 1, 3.5f},  {3.0f, -100, 1.0f}, {INFINITY, -1, 9.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(StepThickness(c.value, c.steps), c.result) << c.value << " " << c.steps;
}

TEST(GridLayout, LiesJustUnderTheBoxAndReachesPastItAtARoundStep) {
    struct Case {
        const char* name;
        DrawnBox box;
    };
    const Case cases[] = {
        {"model", {{-7.0f, -2.0f, -3.0f}, {7.0f, 3.0f, 1.0f}, false}},
        {"off centre", {{10.0f, 5.0f, -40.0f}, {12.0f, 6.0f, -39.5f}, false}},
        {"flat", {{-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 1.0f}, false}},
        {"a vertical rod", {{0.5f, -7.0f, 0.5f}, {0.5f, 7.0f, 0.5f}, false}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnBox box = c.box;
        if (box.Empty) box = {{-7.0f, -7.0f, -7.0f}, {7.0f, 7.0f, 7.0f}, false};
        const GridLayout grid = MakeGridLayout(c.box);
        EXPECT_LT(grid.Height, box.Min[1]);
        EXPECT_GT(grid.Height, box.Min[1] - 0.1f * std::max(1.0f, box.Max[1] - box.Min[1]));
        EXPECT_LE(grid.CenterX - grid.HalfSize, box.Min[0]);
        EXPECT_GE(grid.CenterX + grid.HalfSize, box.Max[0]);
        EXPECT_LE(grid.CenterZ - grid.HalfSize, box.Min[2]);
        EXPECT_GE(grid.CenterZ + grid.HalfSize, box.Max[2]);
        const double lines = 2.0 * grid.HalfSize / grid.Step;
        EXPECT_NEAR(lines, std::round(lines), 1e-4);
        EXPECT_GE(lines, 4.0);
        EXPECT_LE(lines, 24.0);
        const double mantissa = grid.Step / std::pow(10.0, std::floor(std::log10(grid.Step) + 1e-9));
        EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-5 || std::fabs(mantissa - 2) < 1e-5 || std::fabs(mantissa - 5) < 1e-5)
            << grid.Step;
    }
}

TEST(EdgeColour, StandsOutAgainstLightAndDarkBackgrounds) {
    const auto luminance = [](Rgb c) { return 0.2126f * c.R + 0.7152f * c.G + 0.0722f * c.B; };
    for (const Rgb background :
         {Rgb{1, 1, 1}, Rgb{0, 0, 0}, Rgb{128 / 255.0f, 128 / 255.0f, 191 / 255.0f}, Rgb{0, 0, 1}, Rgb{1, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << background.R << " " << background.G << " " << background.B);
        EXPECT_GT(std::fabs(luminance(ContrastingColor(background)) - luminance(background)), 0.4f);
    }
}

TEST(FrameClock, ReducedPictureOnlyDuringADragAfterASlowFullFrame) {
    FrameClock clock;
    EXPECT_FALSE(clock.HasFrame());
    EXPECT_FALSE(clock.DrawReduced(true, true));  // nothing measured yet: the full picture first

    clock.Record(30.0, 1000, false);
    EXPECT_FALSE(clock.DrawReduced(true, true));  // fast enough
    clock.Record(1800.0, 8388608, false);
    EXPECT_TRUE(clock.DrawReduced(true, true));
    EXPECT_FALSE(clock.DrawReduced(false, true));  // the mouse stopped
    EXPECT_FALSE(clock.DrawReduced(true, false));  // nothing smaller to draw

    // Reduced frames are shown by the overlay but never taken for the full picture's time.
    clock.Record(20.0, 199729, true);
    EXPECT_TRUE(clock.DrawReduced(true, true));
    EXPECT_EQ(clock.LastMs(), 20.0);
    EXPECT_EQ(clock.LastTriangles(), 199729);
    EXPECT_TRUE(clock.LastReduced());
    EXPECT_EQ(clock.LastFullMs(), 1800.0);
    // A full frame that got fast (a smaller window, a simpler mode) ends the reduced pictures.
    clock.Record(49.0, 8388608, false);
    EXPECT_FALSE(clock.DrawReduced(true, true));
}

}  // namespace
