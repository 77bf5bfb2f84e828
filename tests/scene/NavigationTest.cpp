// Mouse navigation over the camera state: no GL needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "Scene.h"

using namespace vorlan;

namespace {

double Length(const TVector3& v) { return std::sqrt(double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z); }

double Dot(const TVector3& a, const TVector3& b) { return double(a.X) * b.X + double(a.Y) * b.Y + double(a.Z) * b.Z; }

double AngleDegrees(const TVector3& a, const TVector3& b) {
    const double cosine = std::clamp(Dot(a, b) / (Length(a) * Length(b)), -1.0, 1.0);
    return std::acos(cosine) * 180.0 / 3.14159265358979323846;
}

void ExpectVector(const TVector3& v, double x, double y, double z, double tolerance = 1e-6) {
    EXPECT_NEAR(v.X, x, tolerance);
    EXPECT_NEAR(v.Y, y, tolerance);
    EXPECT_NEAR(v.Z, z, tolerance);
}

ViewOptions Outside() { return ViewOptions{}; }
ViewOptions Inside() {
    ViewOptions options;
    options.ViewPosition = false;
    return options;
}

// A camera looking down the Z axis with unit vectors, so that turn directions are easy to read.
CameraState AxisCamera() {
    CameraState camera;
    camera.EyeDir = {0.0f, 0.0f, 1.0f};
    camera.UpDir = {0.0f, 1.0f, 0.0f};
    return camera;
}

TEST(VectorOps, NormalIsUnitVectorOfSecondCrossFirstAndZeroWhenParallel) {
    ExpectVector(VectorNormal({1, 0, 0}, {0, 1, 0}), 0, 0, -1);  // y x x = -z
    ExpectVector(VectorNormal({0, 0, 3}, {0, 5, 0}), 1, 0, 0);   // lengths do not matter
    // The camera's side vector: up x eye points right on the screen.
    ExpectVector(VectorNormal({0, 0, 1}, {0, 1, 0}), 1, 0, 0);
    for (const auto& [a, b] :
         {std::pair<TVector3, TVector3>{{1, 2, 3}, {2, 4, 6}}, {{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {0, 0, 0}}}) {
        const TVector3 n = VectorNormal(a, b);
        EXPECT_EQ(n.X, 0.0f);
        EXPECT_EQ(n.Y, 0.0f);
        EXPECT_EQ(n.Z, 0.0f);
        EXPECT_FALSE(std::isnan(n.X) || std::isnan(n.Y) || std::isnan(n.Z));
    }
}

TEST(VectorOps, NormalizeKeepsZeroAndScalesOthersToUnitLength) {
    const TVector3 zero = VectorNormalize({0, 0, 0});
    EXPECT_EQ(zero.X, 0.0f);
    EXPECT_EQ(zero.Y, 0.0f);
    EXPECT_EQ(zero.Z, 0.0f);
    ExpectVector(VectorNormalize({3, 0, -4}), 0.6, 0, -0.8);
    TVector3 v{2, 0, 0};
    v = VectorAdd(VectorScale(v, 0.5f), v);  // results may replace an input
    ExpectVector(v, 3, 0, 0);
}

TEST(Navigation, MovingWithoutButtonTracksTheMouseOnly) {
    CameraState camera;
    const CameraState before = camera;
    EXPECT_FALSE(NavigateMouseMove(camera, Outside(), 0, 123, -45));
    EXPECT_EQ(camera.LastMouseX, 123);
    EXPECT_EQ(camera.LastMouseY, -45);
    EXPECT_EQ(camera.ViewDistance, before.ViewDistance);
    EXPECT_EQ(camera.EyeDir.X, before.EyeDir.X);
}

// Right-button moves: the distance changes by one unit per 10 pixels; a step that leaves 1..25 is refused
// whole; the inside view ignores the move completely; both buttons act as the right one.
struct DistanceCase {
    const char* name;
    bool outside;
    unsigned buttons;
    float startDistance;
    int32_t fromY;
    int32_t toY;
    bool drawn;
    float distance;
    int32_t lastY;
};

TEST(Navigation, RightDragChangesDistanceWithinOneToTwentyFive) {
    const DistanceCase cases[] = {
        {"up brings the eye nearer", true, kMouseRight, 20.0f, 100, 80, true, 18.0f, 80},
        {"down takes it farther", true, kMouseRight, 20.0f, 100, 130, true, 23.0f, 130},
        {"exactly 25 is taken", true, kMouseRight, 24.5f, 100, 105, true, 25.0f, 105},
        {"exactly 1 is taken", true, kMouseRight, 1.5f, 100, 95, true, 1.0f, 95},
        {"beyond 25 refused", true, kMouseRight, 25.0f, 100, 101, true, 25.0f, 101},
        {"below 1 refused, not clamped", true, kMouseRight, 1.5f, 100, 90, true, 1.5f, 90},
        {"big jump refused whole", true, kMouseRight, 20.0f, 100, 200, true, 20.0f, 200},
        {"both buttons act as right", true, kMouseLeft | kMouseRight, 20.0f, 100, 80, true, 18.0f, 80},
        {"inside view does nothing", false, kMouseRight, 20.0f, 100, 80, false, 20.0f, 100},
        {"inside view, both buttons", false, kMouseLeft | kMouseRight, 20.0f, 100, 80, false, 20.0f, 100},
    };
    for (const DistanceCase& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState camera;
        camera.ViewDistance = c.startDistance;
        camera.LastMouseX = 7;
        camera.LastMouseY = c.fromY;
        const TVector3 eyeBefore = camera.EyeDir;
        const ViewOptions options = c.outside ? Outside() : Inside();
        EXPECT_EQ(NavigateMouseMove(camera, options, c.buttons, 300, c.toY), c.drawn);
        EXPECT_EQ(camera.ViewDistance, c.distance);
        EXPECT_EQ(camera.LastMouseY, c.lastY);
        EXPECT_EQ(camera.LastMouseX, 7);  // a right drag never takes the horizontal position
        EXPECT_EQ(camera.EyeDir.X, eyeBefore.X);
        EXPECT_EQ(camera.EyeDir.Z, eyeBefore.Z);
    }
}

TEST(Navigation, InsideRightDragIsMeasuredFromTheLastPositionTaken) {
    CameraState camera;
    camera.LastMouseY = 100;
    EXPECT_FALSE(NavigateMouseMove(camera, Inside(), kMouseRight, 0, 50));
    // Back outside, the next move still measures from 100: 100 -> 90 is one unit nearer.
    EXPECT_TRUE(NavigateMouseMove(camera, Outside(), kMouseRight, 0, 90));
    EXPECT_EQ(camera.ViewDistance, 19.0f);
}

TEST(Navigation, FirstLeftMoveWithoutRotationNormalisesTheEyeDirection) {
    CameraState camera;  // the start-up state: EyeDir is about 1.006 long
    ViewOptions options;
    options.RotateX = false;
    options.RotateY = false;
    const TVector3 oldEye = camera.EyeDir;
    EXPECT_NEAR(Length(oldEye) * camera.ViewDistance, 20.12, 0.01);

    EXPECT_TRUE(NavigateMouseMove(camera, options, kMouseLeft, 250, 170));
    EXPECT_EQ(camera.TurnX, 0.0f);
    EXPECT_EQ(camera.TurnY, 0.0f);
    EXPECT_NEAR(Length(camera.EyeDir), 1.0, 1e-7);
    EXPECT_NEAR(Length(camera.EyeDir) * camera.ViewDistance, 20.0, 2e-6);
    EXPECT_NEAR(AngleDegrees(camera.EyeDir, oldEye), 0.0, 1e-3);  // not turned
    // UpDir is straightened: unit length, at right angles to the old eye direction.
    EXPECT_NEAR(Length(camera.UpDir), 1.0, 1e-7);
    EXPECT_NEAR(Dot(camera.UpDir, oldEye), 0.0, 1e-6);
    EXPECT_GT(camera.UpDir.Y, 0.0f);
    EXPECT_EQ(camera.LastMouseX, 250);
    EXPECT_EQ(camera.LastMouseY, 170);
}

// Left-button moves from a unit camera along Z: direction and size of the turn.
struct TurnCase {
    const char* name;
    bool outside;
    bool rotateX;
    bool rotateY;
    int32_t dx;
    int32_t dy;
    TVector3 eyeDir;  // expected, unit length
    float turnX;
    float turnY;
};

TEST(Navigation, LeftDragTurnsTheView) {
    const double r = 1.0 / std::sqrt(2.0);
    const double s = 1.0 / std::sqrt(1.04);  // a fifth of a 100 pixel jump: atan(0.2)
    const TurnCase cases[] = {
        // Dragging right moves the eye to the left around the model, 100 pixels being 45 degrees.
        {"right 100 px", true, true, true, 100, 0, {float(-r), 0.0f, float(r)}, -1.0f, 0.0f},
        // Dragging down lifts the eye.
        {"down 100 px", true, true, true, 0, 100, {0.0f, float(r), float(r)}, 0.0f, 1.0f},
        {"rotate X off", true, false, true, 100, 0, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
        {"rotate Y off", true, true, false, 0, 100, {0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
        // Inside, the direction of view (-EyeDir) follows at a fifth: right turns it left, down turns it up.
        {"inside right 100 px", false, true, true, 100, 0, {float(0.2 * s), 0.0f, float(s)}, 0.2f, 0.0f},
        {"inside down 100 px", false, true, true, 0, 100, {0.0f, float(-0.2 * s), float(s)}, 0.0f, -0.2f},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState camera = AxisCamera();
        camera.LastMouseX = 200;
        camera.LastMouseY = 150;
        ViewOptions options = c.outside ? Outside() : Inside();
        options.RotateX = c.rotateX;
        options.RotateY = c.rotateY;
        EXPECT_TRUE(NavigateMouseMove(camera, options, kMouseLeft, 200 + c.dx, 150 + c.dy));
        EXPECT_EQ(camera.TurnX, c.turnX);
        EXPECT_EQ(camera.TurnY, c.turnY);
        ExpectVector(camera.EyeDir, c.eyeDir.X, c.eyeDir.Y, c.eyeDir.Z);
        EXPECT_EQ(camera.LastMouseX, 200 + c.dx);
        EXPECT_EQ(camera.LastMouseY, 150 + c.dy);
    }
}

TEST(Navigation, HundredPixelJumpTurnsFortyFiveDegreesFromAnyStart) {
    CameraState camera;
    // Take one still move first so the start-up EyeDir is of unit length.
    NavigateMouseMove(camera, Outside(), kMouseLeft, 0, 0);
    const TVector3 before = camera.EyeDir;
    NavigateMouseMove(camera, Outside(), kMouseLeft, 100, 0);
    EXPECT_NEAR(AngleDegrees(before, camera.EyeDir), 45.0, 1e-4);
    // One pixel is about 0.57 degrees.
    const TVector3 again = camera.EyeDir;
    NavigateMouseMove(camera, Outside(), kMouseLeft, 100, 1);
    EXPECT_NEAR(AngleDegrees(again, camera.EyeDir), 0.573, 1e-3);
}

TEST(Navigation, UpDirIsStraightenedAgainstTheEyeDirectionBeforeTheMove) {
    CameraState camera = AxisCamera();
    NavigateMouseMove(camera, Outside(), kMouseLeft, 0, 100);  // eye lifted 45 degrees, UpDir from before
    ExpectVector(camera.UpDir, 0, 1, 0);
    EXPECT_GT(std::abs(Dot(camera.UpDir, camera.EyeDir)), 0.5);
    const TVector3 eye = camera.EyeDir;
    NavigateMouseMove(camera, Outside(), kMouseLeft, 0, 100);  // a still move straightens it
    const double r = 1.0 / std::sqrt(2.0);
    ExpectVector(camera.UpDir, 0, r, -r);
    EXPECT_NEAR(Dot(camera.UpDir, eye), 0.0, 1e-6);
}

}  // namespace
