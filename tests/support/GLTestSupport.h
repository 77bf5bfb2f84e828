// Helpers for tests that draw or load textures through a real headless GL context. Header-only: only the test
// programs that link the headless context include it.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "HeadlessContext.h"

namespace testsupport {

// A fresh context per test, so that no GL state leaks from one test into the next.
class GLTest : public ::testing::Test {
protected:
    vorlan::HeadlessContext context{64, 64};
};

// One mipmap level of a texture object as RGBA, the texture's first row (the picture's bottom row) first.
struct TextureImage {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
    const uint8_t* at(int x, int y) const { return &Pixels[(static_cast<size_t>(y) * Width + x) * 4]; }
};

inline TextureImage ReadTextureImage(GLuint texture, int level = 0) {
    TextureImage image;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &image.Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &image.Height);
    image.Pixels.resize(static_cast<size_t>(image.Width) * image.Height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!image.Pixels.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, image.Pixels.data());
    return image;
}

inline GLint GetInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

}  // namespace testsupport
