#include <EGL/egl.h>
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "GLTestSupport.h"
#include "HeadlessContext.h"

using namespace vorlan;

namespace {

// Clears the whole framebuffer to one colour and its top row to another.
void ClearWithTopRow(int width, int height) {
    glDisable(GL_SCISSOR_TEST);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, height - 1, width, 1);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void ExpectTopRowBlueRestRed(const HeadlessContext& context, const std::string& where) {
    const std::vector<uint8_t> pixels = context.readPixels();
    const int width = context.width(), height = context.height();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * height * 4) << where;
    const uint8_t* firstRow = &pixels[0];
    const uint8_t* lastRow = &pixels[static_cast<size_t>(height - 1) * width * 4];
    EXPECT_EQ((std::vector<uint8_t>(firstRow, firstRow + 4)), (std::vector<uint8_t>{0, 0, 255, 255})) << where;
    EXPECT_EQ((std::vector<uint8_t>(lastRow, lastRow + 4)), (std::vector<uint8_t>{255, 0, 0, 255})) << where;
}

TEST(HeadlessContextTest, CompatibilityContextWithColourAndDepth) {
    HeadlessContext context(5, 3);
    EXPECT_EQ(context.width(), 5);
    EXPECT_EQ(context.height(), 3);
    EXPECT_NE(context.version().find("Compatibility"), std::string::npos) << context.version();
    EXPECT_FALSE(context.renderer().empty());
    EXPECT_GE(testsupport::GetInteger(GL_DEPTH_BITS), 24);
    EXPECT_EQ(testsupport::GetInteger(GL_RED_BITS), 8);
    ClearWithTopRow(5, 3);
    ExpectTopRowBlueRestRed(context, "5x3");

    context.resize(7, 2);
    EXPECT_EQ(context.width(), 7);
    EXPECT_EQ(context.height(), 2);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 7);
    EXPECT_EQ(viewport[3], 2);
    ClearWithTopRow(7, 2);
    ExpectTopRowBlueRestRed(context, "7x2");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Several contexts on one thread: reading one does not disturb the one that is current, and destroying one
// that is not current leaves the current one in place.
TEST(HeadlessContextTest, ContextsDoNotDisturbEachOther) {
    HeadlessContext first(4, 4);
    ClearWithTopRow(4, 4);
    auto second = std::make_unique<HeadlessContext>(8, 2);
    ClearWithTopRow(8, 2);

    first.makeCurrent();
    ExpectTopRowBlueRestRed(*second, "second, read while the first is current");
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(first.readPixels()[1], 255) << "the first stayed current";

    second.reset();
    ClearWithTopRow(4, 4);
    ExpectTopRowBlueRestRed(first, "first, after the second went");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void ReleaseCurrent() { eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

// A thread that had no context current has none after asking a context for its pixels or its names.
TEST(HeadlessContextTest, ReadingLeavesNoContextCurrentWhenNoneWas) {
    HeadlessContext context(4, 4);
    ClearWithTopRow(4, 4);
    ReleaseCurrent();
    ASSERT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);

    EXPECT_EQ(context.readPixels().size(), 4u * 4u * 4u);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "after readPixels";
    EXPECT_FALSE(context.renderer().empty());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "after renderer";
    EXPECT_FALSE(context.version().empty());
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "after version";
}

// A context that is current in another thread cannot be made current here: reading it must say so instead of
// reading whatever this thread has current.
TEST(HeadlessContextTest, ReadingAContextCurrentInAnotherThreadThrows) {
    HeadlessContext context(4, 4);
    ReleaseCurrent();
    std::promise<void> taken, done;
    std::thread holder([&] {
        context.makeCurrent();
        taken.set_value();
        done.get_future().wait();
        ReleaseCurrent();
        eglReleaseThread();
    });
    taken.get_future().wait();
    HeadlessContext other(4, 4);  // current here: what a silent failure would read instead
    const EGLContext mine = eglGetCurrentContext();
    EXPECT_THROW(context.readPixels(), std::runtime_error);
    EXPECT_THROW(context.renderer(), std::runtime_error);
    EXPECT_THROW(context.version(), std::runtime_error);
    EXPECT_EQ(eglGetCurrentContext(), mine) << "this thread's context stays current";
    done.set_value();
    holder.join();
}

}  // namespace
