/*
 * Checks the built-in model that LoadDefaultModel puts in the owner's store and display list: the
 * table sizes, extents, material and face normals it records, where the list draws, and the GL
 * state the list leaves behind. The fixture presets a texture folder, texture ids and two texture
 * slots before the load, so the tests can show that the load leaves that bookkeeping alone and
 * that the list binds slot 0.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BODLoader.h"
#include "GLTestSupport.h"

using namespace vorlan;

namespace {

using testsupport::GetInteger;

class DefaultModelTest : public testsupport::GLTest {
protected:
    void SetUp() override {
        store->TextureFolder = "textures/";
        store->TextureIds = {5};
        // Slot 0 gets name 0 and slot 5 name 321 before the load: FillsTheStore checks that slot 5
        // still holds 321, and ListLeavesTheMaterialState relies on slot 0 being 0.
        owner->Textures().Set(0, 0);
        owner->Textures().Set(5, 321);
        owner->LoadDefaultModel();
    }
    std::unique_ptr<LoadedModel> owner = std::make_unique<LoadedModel>();
    // Declared after owner so that its initializer runs once owner exists; it points into the
    // owner's store and is valid only while owner is neither reset nor replaced.
    ModelStore* store = &owner->Store();
};

TEST_F(DefaultModelTest, FillsTheStore) {
    EXPECT_EQ(store->Vertices.size(), 34u);
    EXPECT_EQ(store->Faces.size(), 36u);
    EXPECT_EQ(store->FaceCount, 36);
    ASSERT_EQ(store->Materials.size(), 1u);
    EXPECT_EQ(store->MaterialCount, 1);

    // The extents are the largest absolute coordinates of the vertex table.
    int32_t maxX = 0, maxY = 0, maxZ = 0;
    for (const PointInfo& p : store->Vertices) {
        maxX = std::max(maxX, std::abs(p.X));
        maxY = std::max(maxY, std::abs(p.Y));
        maxZ = std::max(maxZ, std::abs(p.Z));
    }
    EXPECT_EQ(store->MaxAbsX, maxX);
    EXPECT_EQ(store->MaxAbsY, maxY);
    EXPECT_EQ(store->MaxAbsZ, maxZ);
    EXPECT_EQ(store->MaxAbsX, 128);
    EXPECT_EQ(store->MaxAbsY, 26);
    EXPECT_EQ(store->MaxAbsZ, 90);
    // The overall extent is the largest of the three per-axis extents, here 128 from X.
    EXPECT_EQ(store->ModelExtent, 128);

    for (const FaceInfo& face : store->Faces) {
        EXPECT_EQ(face.Material, 0);
        for (float uv : face.UV) EXPECT_EQ(uv, 0.0f);
        for (int32_t v : face.Vertex) EXPECT_LT(static_cast<size_t>(v), store->Vertices.size());
    }
    EXPECT_EQ(store->Faces[35].Vertex[0], 28);
    EXPECT_EQ(store->Faces[35].Vertex[2], 29);

    const MaterialInfo& m = store->Materials[0];
    EXPECT_EQ(m.Ambient[0], 0.2f);
    EXPECT_EQ(m.Ambient[3], 1.0f);
    EXPECT_EQ(m.Diffuse[1], 0.6f);
    EXPECT_EQ(m.Specular[2], 0.4f);
    EXPECT_EQ(m.Emission[0], 0.0f);
    EXPECT_EQ(m.Emission[3], 1.0f);
    EXPECT_EQ(m.Alpha, 1.0);
    EXPECT_EQ(m.Shininess, 40.0f);
    EXPECT_EQ(m.Number, 0);
    EXPECT_EQ(m.TwoSided, 0);
    EXPECT_EQ(m.SphereMap, 0);

    // Texture bookkeeping is not the built-in model's business.
    EXPECT_EQ(store->TextureFolder, "textures/");
    EXPECT_EQ(store->TextureIds, std::vector<int32_t>{5});
    EXPECT_EQ(owner->Textures()[5], 321u);
}

TEST_F(DefaultModelTest, FaceNormals) {
    struct Case {
        int triangle;
        float x, y, z;
    };
    const Case cases[] = {
        {0, 0, 0.894427f, 0.447214f},
        {1, 0.301363f, 0.914023f, 0.271557f},
        {9, 0, 0, -1},
        {14, -0.161353f, -0.968118f, 0.191607f},
        {20, 0, 0, 1},
        {26, 0, -1, 0},
        {30, 1, 0, 0},
    };
    // A tolerance of 6e-7 allows for float rounding in the unit normals, whose expected values are
    // given to six places.
    for (const Case& c : cases) {
        const float* n = store->Faces[static_cast<size_t>(c.triangle)].Normal;
        EXPECT_NEAR(n[0], c.x, 6e-7) << c.triangle;
        EXPECT_NEAR(n[1], c.y, 6e-7) << c.triangle;
        EXPECT_NEAR(n[2], c.z, 6e-7) << c.triangle;
    }
}

// Drawing positions through feedback mode under a projection of power-of-two scales, so that the window
// coordinates are the drawing coordinates plus 64.
TEST_F(DefaultModelTest, DrawsAtSevenOverTheExtent) {
    // A ±64 orthographic box over a 128-pixel viewport makes window x and y the drawing
    // coordinates plus 64, and window depth (64 - z) / 128; for example, z = -2.1875 gives 66.1875
    // / 128.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-64, 64, -64, 64, -64, 64);
    glViewport(0, 0, 128, 128);
    // In GL_3D feedback each triangle takes 11 floats: the polygon token, the vertex count and
    // three x, y, z triples; the 16 extra floats leave room past the 36 triangles.
    std::vector<GLfloat> feedback(36 * 11 + 16);
    glFeedbackBuffer(static_cast<GLsizei>(feedback.size()), GL_3D, feedback.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(owner->ModelList());
    // Leaving feedback mode returns the number of floats written, so 36 * 11 means every triangle
    // came through with exactly three vertices.
    ASSERT_EQ(glRenderMode(GL_RENDER), 36 * 11);

    struct Case {
        int triangle, corner;
        float x, y, z;
    };
    // Each expected position is the vertex scaled by 7 / 128 (7 over the extent) with the sign of
    // x flipped: x 128 becomes -7, y -8 becomes -0.4375 and z 90 becomes 4.921875.
    const Case cases[] = {
        {8, 2, -7.0f, -0.4375f, -2.1875f},      // vertex 7 (128, -8, -40)
        {26, 2, -0.0546875f, 0.0f, 4.921875f},  // vertex 28 (1, 0, 90)
    };
    for (const Case& c : cases) {
        const GLfloat* polygon = &feedback[static_cast<size_t>(c.triangle) * 11];
        ASSERT_EQ(polygon[0], static_cast<GLfloat>(GL_POLYGON_TOKEN));
        // Skips the token and the vertex count, then three floats for each corner.
        const GLfloat* vertex = polygon + 2 + ptrdiff_t{3} * c.corner;
        EXPECT_EQ(vertex[0] - 64, c.x) << c.triangle;
        EXPECT_EQ(vertex[1] - 64, c.y) << c.triangle;
        EXPECT_FLOAT_EQ(vertex[2], (64 - c.z) / 128) << c.triangle;
    }
}

// One material, opaque: its state is what the list leaves, and every triangle binds slot 0, the default
// texture before any model file is loaded.
TEST_F(DefaultModelTest, ListLeavesTheMaterialState) {
    // A texture bound beforehand shows that the list rebinds on its own: afterwards the binding is
    // slot 0's name, which SetUp made 0.
    glBindTexture(GL_TEXTURE_2D, 7);
    glCallList(owner->ModelList());
    GLfloat value[4];
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, value);
    EXPECT_EQ(value[0], 0.2f);
    glGetMaterialfv(GL_BACK, GL_DIFFUSE, value);
    EXPECT_EQ(value[0], 0.6f);
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, value);
    EXPECT_EQ(value[0], 0.4f);
    glGetMaterialfv(GL_FRONT, GL_SHININESS, value);
    EXPECT_EQ(value[0], 40.0f);
    glGetFloatv(GL_CURRENT_COLOR, value);
    EXPECT_EQ(value[0], 0.8f);
    EXPECT_EQ(value[3], 1.0f);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_EQ(GetInteger(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
