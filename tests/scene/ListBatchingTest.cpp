// The model list binds a texture only where it changes and draws each run of triangles in one block. Its
// frames must be those of a list with a bind and a block before every triangle, which this test compiles
// itself from the same store and texture names: every sample, textured and transparent, as the window draws
// it, compared pixel for pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "BODLoader.h"
#include "HeadlessContext.h"
#include "Scene.h"

using namespace vorlan;

namespace {

constexpr int kWidth = 240;
constexpr int kHeight = 180;

// A bind, a glBegin and a glEnd around every triangle; material state where the index changes; the two
// passes and what the list leaves behind as in the library's builder.
void CompilePerTriangleList(const ModelStore& store, const TextureNames& textures, GLuint list) {
    const auto inRange = [&](int32_t m) { return m >= 0 && static_cast<size_t>(m) < store.Materials.size(); };
    const float scale = static_cast<float>(7.0 / std::max<int32_t>(store.ModelExtent, 1));
    int64_t marker = INT64_MIN;
    const auto pass = [&](bool transparentPass) {
        for (int32_t i = 0; i < store.FaceCount && static_cast<size_t>(i) < store.Faces.size(); ++i) {
            const FaceInfo& face = store.Faces[static_cast<size_t>(i)];
            const bool transparent = inRange(face.Material) && store.Materials[face.Material].Alpha != 1.0;
            bool drawable = true;
            for (int32_t v : face.Vertex)
                drawable = drawable && v >= 0 && static_cast<size_t>(v) < store.Vertices.size();
            if (transparent != transparentPass || !drawable) continue;
            if (face.Material != marker) {
                SetMaterialState(
                    inRange(face.Material) ? &store.Materials[static_cast<size_t>(face.Material)] : nullptr,
                    transparentPass);
                marker = face.Material;
            }
            glBindTexture(GL_TEXTURE_2D, textures[face.Material]);
            glBegin(GL_TRIANGLES);
            glNormal3fv(face.Normal);
            for (int k = 0; k < 3; ++k) {
                glTexCoord2f(face.UV[2 * static_cast<size_t>(k)], face.UV[2 * static_cast<size_t>(k) + 1]);
                const PointInfo& p = store.Vertices[static_cast<size_t>(face.Vertex[k])];
                glVertex3f(DrawnCoordinate(-static_cast<int64_t>(p.X), scale), DrawnCoordinate(p.Y, scale),
                           DrawnCoordinate(p.Z, scale));
            }
            glEnd();
        }
    };
    glEnable(GL_TEXTURE_2D);
    glNewList(list, GL_COMPILE);
    pass(false);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    pass(true);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glEndList();
    glDisable(GL_TEXTURE_2D);
}

struct Options {
    const char* name;
    bool lights;
    bool materialColor;
    bool outside;
};

TEST(ListBatching, FramesEqualThoseOfABindAndABlockPerTriangle) {
    const std::string samples = VORLAN_SAMPLES "/";
    const Options optionSets[] = {
        {"outside", false, true, true},
        {"outside, glow, colour material", true, false, true},
        {"inside, glow", true, true, false},
    };
    HeadlessContext context(kWidth, kHeight);
    for (const char* sample : {"", "cube.bod", "house.bod", "pyramid.bod", "ship.bod", "ship.pbd"}) {
        SetupInitialGLState();
        LoadedModel model;
        if (*sample)
            ASSERT_TRUE(model.LoadBOD(samples + sample, samples)) << sample;
        else
            model.LoadDefaultModel();
        const GLuint perTriangle = glGenLists(1);
        CompilePerTriangleList(model.Store(), model.Textures(), perTriangle);

        for (const Options& o : optionSets) {
            SCOPED_TRACE(std::string(*sample ? sample : "built-in") + ", " + o.name);
            ViewOptions view;
            view.UseTextures = true;
            view.Transp = true;
            view.Lights = o.lights;
            view.MaterialColor = o.materialColor;
            view.ViewPosition = o.outside;
            CameraState camera;
            NavigateMouseMove(camera, view, 0, 0, 0);
            NavigateMouseMove(camera, view, kMouseLeft, 37, -21);  // a turn shows sides the start view hides
            ApplyGlow(view.Lights, view.Transp);
            ApplyTransparency(view.Transp, view.Lights);
            SetProjection(0, 0, kWidth, kHeight, view.ViewPosition);

            std::vector<std::vector<uint8_t>> frames;
            for (GLuint list : {model.ModelList(), perTriangle}) {
                DrawScene(camera, view, list);
                glFinish();
                frames.push_back(context.readPixels());
            }
            size_t differing = 0, background = 0;
            for (size_t i = 0; i < frames[0].size(); i += 4) {
                differing += frames[0][i] != frames[1][i] || frames[0][i + 1] != frames[1][i + 1] ||
                             frames[0][i + 2] != frames[1][i + 2];
                background += frames[0][i] == frames[0][0] && frames[0][i + 1] == frames[0][1];
            }
            EXPECT_EQ(differing, 0u);
            EXPECT_LT(background, frames[0].size() / 4 - 500) << "the model hardly shows";
        }
        glDeleteLists(perTriangle, 1);
        model.ReleaseGL();
    }
}

}  // namespace
