// An OpenGL context without a window: Mesa through EGL (surfaceless platform), desktop GL API, a
// compatibility context, made current with an offscreen framebuffer of colour and depth renderbuffers
// bound. The tests, the command-line tool and the benchmarks draw into it exactly as the viewer draws into
// its window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorlan {

class HeadlessContext {
public:
    // Creates the context and makes it current with a width x height framebuffer. Throws std::runtime_error
    // with a clear text when no context can be had.
    explicit HeadlessContext(int width = 64, int height = 64);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    int width() const;
    int height() const;
    // Replaces the framebuffer with one of another size (contents undefined) and binds it.
    void resize(int width, int height);
    void makeCurrent();
    // The framebuffer's pixels as RGBA, 4 bytes a pixel, top row first (as a picture is stored). These three
    // work whichever context is current and leave it current (or none, when none was); they throw
    // std::runtime_error when this context cannot be made current (it is current in another thread).
    std::vector<uint8_t> readPixels() const;
    // GL_RENDERER and GL_VERSION of the context.
    std::string renderer() const;
    std::string version() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorlan
