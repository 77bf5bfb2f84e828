#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BODLoader.h"
#include "GLTestSupport.h"

using namespace vorlan;

// Records the ambient colour of every glMaterialfv(GL_AMBIENT) call while a test asks for it and passes
// every call on to the real GL. The model library is linked into this program, so its calls land here; they
// are the calls compiled into the display list, which is how a test sees where material state was compiled.
// The same way, the call log notes texture binds and blocks: "m" a material, "B<name>" a bind, "(" glBegin,
// "t" a triangle's normal, ")" glEnd.
namespace {
bool recordMaterials = false;
std::vector<float> recordedAmbientReds;
bool recordCalls = false;
std::string callLog;

template <typename Fn>
Fn RealGL(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void LogCall(const std::string& call) {
    if (!recordCalls) return;
    if (!callLog.empty()) callLog += ' ';
    callLog += call;
}
}  // namespace

extern "C" void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    static const auto real = RealGL<void (*)(GLenum, GLenum, const GLfloat*)>("glMaterialfv");
    if (recordMaterials && pname == GL_AMBIENT) recordedAmbientReds.push_back(params[0]);
    if (pname == GL_AMBIENT) LogCall("m");
    real(face, pname, params);
}

extern "C" void glBindTexture(GLenum target, GLuint texture) {
    static const auto real = RealGL<void (*)(GLenum, GLuint)>("glBindTexture");
    LogCall("B" + std::to_string(texture));
    real(target, texture);
}

extern "C" void glBegin(GLenum mode) {
    static const auto real = RealGL<void (*)(GLenum)>("glBegin");
    LogCall("(");
    real(mode);
}

extern "C" void glEnd() {
    static const auto real = RealGL<void (*)()>("glEnd");
    LogCall(")");
    real();
}

extern "C" void glNormal3fv(const GLfloat* v) {
    static const auto real = RealGL<void (*)(const GLfloat*)>("glNormal3fv");
    LogCall("t");
    real(v);
}

// Mesa 22.3 never frees the drawing stage it creates for feedback mode (about 1 MB a context), so leak
// checking of sanitizer builds skips allocations made inside the software rasteriser.
// The sanitizer runtime looks the hook up by this reserved name.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:swrast_dri.so\n";
}

namespace {

using testsupport::GetInteger;

constexpr float kFallbackAmbient = 0.3f;

// A model in drawing units: with ModelExtent 7 the scale is exactly 1, and the store's X is the drawn X
// mirrored.
class ModelBuilder {
public:
    ModelBuilder() : store_(std::make_unique<ModelStore>()) { store_->ModelExtent = 7; }

    // A material that shows as `colour` when lighting gives the emission plus the ambient colour.
    ModelBuilder& material(float red, float green, float blue, double alpha, int32_t sphereMap = 0,
                           int32_t twoSided = 0) {
        MaterialInfo m{};
        m.Number = static_cast<int32_t>(store_->Materials.size());
        const float a = static_cast<float>(alpha);
        for (float* colour : {m.Ambient, m.Diffuse, m.Specular}) {
            colour[0] = colour[1] = colour[2] = 0.0f;
            colour[3] = a;
        }
        m.Ambient[0] = red / 16;  // tells the materials apart in recorded calls without changing the picture much
        m.Emission[0] = red - m.Ambient[0];
        m.Emission[1] = green;
        m.Emission[2] = blue;
        m.Emission[3] = 1.0f;
        m.Alpha = alpha;
        m.Shininess = 10.0f;
        m.SphereMap = sphereMap;
        m.TwoSided = twoSided;
        store_->Materials.push_back(m);
        return *this;
    }

    // A triangle given in drawing coordinates.
    ModelBuilder& triangle(int32_t material, const float (&corners)[3][3], const float (&normal)[3] = {0, 0, 1},
                           const double (&uv)[6] = {}) {
        FaceInfo f{};
        f.Material = material;
        for (int k = 0; k < 3; ++k) {
            f.Vertex[k] = static_cast<int32_t>(store_->Vertices.size());
            store_->Vertices.push_back(PointInfo{static_cast<int32_t>(-corners[k][0]),
                                                 static_cast<int32_t>(corners[k][1]),
                                                 static_cast<int32_t>(corners[k][2])});
        }
        for (int i = 0; i < 3; ++i) f.Normal[i] = normal[i];
        for (int i = 0; i < 6; ++i) f.UV[i] = static_cast<float>(uv[i]);
        store_->Faces.push_back(f);
        store_->FaceCount = static_cast<int32_t>(store_->Faces.size());
        return *this;
    }

    // An axis-aligned rectangle of two triangles.
    ModelBuilder& rect(int32_t material, float x0, float y0, float x1, float y1, float z, const double (&uv)[6] = {}) {
        triangle(material, {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}}, {0, 0, 1}, uv);
        return triangle(material, {{x0, y0, z}, {x1, y1, z}, {x0, y1, z}}, {0, 0, 1}, uv);
    }

    ModelStore& store() { return *store_; }

private:
    std::unique_ptr<ModelStore> store_;
};

class ModelListTest : public testsupport::GLTest {
protected:
    void SetUp() override {
        // Drawing coordinates -8..8 fill the 64x64 framebuffer: 4 pixels a unit.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-8, 8, -8, 8, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        // No lights and a white ambient light: every pixel is its material's emission plus its ambient.
        glEnable(GL_LIGHTING);
        const GLfloat white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
    }

    // Compiles into the list that drawModel calls, with the slot names of `textures`.
    void build(ModelStore& store) { CompileModelList(store, textures, kList); }

    void drawModel() {
        glCallList(kList);
        pixels_ = context.readPixels();
    }

    // The pixel under drawing coordinates (x, y).
    const uint8_t* pixel(float x, float y) const {
        const int column = static_cast<int>((x + 8) * 4);
        const int row = static_cast<int>((8 - y) * 4);
        return &pixels_[(static_cast<size_t>(row) * 64 + column) * 4];
    }

    float depth(float x, float y) const {
        float value = -1;
        glReadPixels(static_cast<int>((x + 8) * 4), static_cast<int>((y + 8) * 4), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                     &value);
        return value;
    }

    static void expectColour(const uint8_t* pixel, int r, int g, int b, const std::string& where) {
        EXPECT_NEAR(pixel[0], r, 1) << where;
        EXPECT_NEAR(pixel[1], g, 1) << where;
        EXPECT_NEAR(pixel[2], b, 1) << where;
    }

    static constexpr uint32_t kList = 1;
    TextureNames textures;
    std::vector<uint8_t> pixels_;
};

// The opaque pass draws first with the caller's blending; the transparent pass then adds its colour onto what
// is there, whatever its opacity, and leaves the depth buffer alone. Store order does not matter.
TEST_F(ModelListTest, TransparentTrianglesAddOntoTheOpaquePass) {
    ModelBuilder model;
    model.material(1, 0, 0, 1.0).material(0, 0, 1, 0.25);
    model.rect(1, -1, -7, 7, 7, 1);  // transparent, in front, listed first
    model.rect(0, -7, -7, 1, 7, 0);  // opaque
    build(model.store());

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    drawModel();

    expectColour(pixel(-4, 0), 255, 0, 0, "opaque only");
    expectColour(pixel(0, 0), 255, 0, 255, "transparent over opaque");
    expectColour(pixel(4, 0), 51, 51, 255, "transparent over the background");
    EXPECT_FLOAT_EQ(depth(-4, 0), 0.5f) << "opaque triangles write depth";
    EXPECT_FLOAT_EQ(depth(4, 0), 1.0f) << "transparent triangles do not";
}

TEST_F(ModelListTest, OnlyAnOpacityOfExactlyOneIsOpaque) {
    struct Case {
        double alpha;
        bool opaque;
    };
    glEnable(GL_BLEND);
    for (Case c : {Case{1.0, true}, Case{0.9999, false}, Case{1.5, false}, Case{0.0, false}}) {
        ModelBuilder model;
        model.material(0, 0.6f, 0, c.alpha).rect(0, -7, -7, 7, 7, 0);
        build(model.store());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBlendFunc(GL_ONE, GL_ZERO);
        drawModel();
        if (c.opaque)
            expectColour(pixel(0, 0), 0, 153, 0, std::to_string(c.alpha));
        else
            expectColour(pixel(0, 0), 51, 204, 51, std::to_string(c.alpha));
    }
}

// A triangle whose Material names no material draws with the fallback material in the opaque pass, still binds
// the texture slot of its index, and leaves the two-sided setting of the last real material.
TEST_F(ModelListTest, OutOfRangeMaterialUsesTheFallback) {
    ModelBuilder model;
    model.material(0, 0, 1, 1.0, 0, /*twoSided=*/1).material(0, 1, 0, 0.5);
    model.rect(0, -7, -7, -5, 7, 0);
    model.rect(9, -4, -7, 7, 7, 0);  // index 9: no such material
    ModelStore& store = model.store();
    textures.Set(9, 4242);
    build(store);
    EXPECT_EQ(store.MaterialCount, 2);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    drawModel();

    // Ambient 0.3 under the white ambient light, no emission.
    expectColour(pixel(2, 0), 77, 77, 77, "fallback material");
    GLfloat value[4];
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        glGetMaterialfv(face, GL_AMBIENT, value);
        EXPECT_EQ(value[0], kFallbackAmbient);
        glGetMaterialfv(face, GL_DIFFUSE, value);
        EXPECT_EQ(value[1], 0.3f);
        glGetMaterialfv(face, GL_SPECULAR, value);
        EXPECT_EQ(value[2], 0.3f);
        glGetMaterialfv(face, GL_SHININESS, value);
        EXPECT_EQ(value[0], 50.0f);
        glGetMaterialfv(face, GL_EMISSION, value);
        EXPECT_EQ(value[0], 0.0f);
    }
    glGetFloatv(GL_CURRENT_COLOR, value);
    EXPECT_EQ(value[0], 0.8f);
    EXPECT_EQ(value[3], 1.0f);
    EXPECT_EQ(GetInteger(GL_LIGHT_MODEL_TWO_SIDE), GL_TRUE);
    EXPECT_EQ(static_cast<GLuint>(GetInteger(GL_TEXTURE_BINDING_2D)), 4242u);
}

TEST_F(ModelListTest, TwoSidedLightingOnlyForExactlyOne) {
    for (int32_t twoSided : {1, 0, 2, -1}) {
        ModelBuilder model;
        model.material(1, 1, 1, 1.0, 0, twoSided).rect(0, -1, -1, 1, 1, 0);
        build(model.store());
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided == 1 ? 0 : 1);
        glCallList(kList);
        EXPECT_EQ(GetInteger(GL_LIGHT_MODEL_TWO_SIDE), twoSided == 1 ? GL_TRUE : GL_FALSE) << twoSided;
    }
}

// What a call of the list leaves behind, for an empty model and for one whose last material switches
// sphere-mapped coordinates on; the switches that belong to the caller stay as they were.
TEST_F(ModelListTest, StateLeftAfterTheList) {
    ModelBuilder empty;
    ModelBuilder sphereMapped;
    sphereMapped.material(1, 1, 1, 0.5, /*sphereMap=*/1).rect(0, -1, -1, 1, 1, 0);
    for (ModelStore* store : {&empty.store(), &sphereMapped.store()}) {
        const bool isEmpty = store == &empty.store();
        glEnable(GL_TEXTURE_2D);
        build(*store);
        EXPECT_TRUE(glIsList(kList)) << isEmpty;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "the build switches texturing off";

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glDepthMask(GL_FALSE);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        drawModel();

        EXPECT_EQ(GetInteger(GL_DEPTH_WRITEMASK), GL_TRUE) << isEmpty;
        EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_SRC_ALPHA) << isEmpty;
        EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA) << isEmpty;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S)) << isEmpty;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T)) << isEmpty;
        EXPECT_FALSE(glIsEnabled(GL_BLEND)) << isEmpty;
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << isEmpty;
        EXPECT_TRUE(glIsEnabled(GL_LIGHTING)) << isEmpty;
        if (isEmpty) expectColour(pixel(0, 0), 51, 51, 51, "an empty model draws nothing");
        glDisable(GL_TEXTURE_2D);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texture coordinates: a transparent material with SphereMap generates them, one without uses the stored
// ones, and the opaque pass always uses the stored ones. The texture is red except its top-right texel, which
// the stored coordinates pick; the generated ones land in the middle of the picture.
TEST_F(ModelListTest, SphereMapGenerationPerTransparentMaterial) {
    ModelBuilder model;
    model.material(0, 0, 0, 0.5, /*sphereMap=*/1).material(0, 0, 0, 0.5, 0).material(0, 0, 0, 1.0, 1);
    const double storedUV[6] = {0.875, 0.875, 0.875, 0.875, 0.875, 0.875};
    model.rect(0, -7, -2, -3, 2, 0, storedUV);
    model.rect(1, -2, -2, 2, 2, 0, storedUV);
    model.rect(2, 3, -2, 7, 2, 0, storedUV);
    ModelStore& store = model.store();

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    std::vector<uint8_t> texels(size_t{4} * 4 * 4);
    for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 3] = 255;
    uint8_t* topRight = &texels[size_t{3 * 4 + 3} * 4];
    topRight[0] = 0;
    topRight[1] = 255;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (int32_t slot : {0, 1, 2}) textures.Set(slot, texture);
    build(store);

    // Far from the eye, so that the sphere map of a normal facing the viewer is the picture's middle.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-8, 8, -8, 8, 900, 1100);
    glMatrixMode(GL_MODELVIEW);
    glTranslatef(0, 0, -1000);
    glDisable(GL_LIGHTING);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    drawModel();

    expectColour(pixel(-5, 0), 255, 0, 0, "transparent, sphere-mapped");
    expectColour(pixel(0, 0), 0, 255, 0, "transparent, stored coordinates");
    expectColour(pixel(5, 0), 0, 255, 0, "opaque with SphereMap, stored coordinates");
}

// Positions through feedback mode: a projection of power-of-two scales keeps every coordinate exact, so the
// window coordinates are the drawing coordinates plus 64 (x, y) and (64 - z) / 128 (depth).
TEST_F(ModelListTest, VerticesAreMirroredAndScaledToSevenOverTheExtent) {
    struct Case {
        int32_t extent;
        PointInfo vertex;
        float x, y, z;
    };
    const Case cases[] = {
        {128, {128, -8, -40}, -7.0f, -0.4375f, -2.1875f},
        {1000, {500, -1000, 250}, -3.5f, -7.0f, 1.75f},
        {0, {-3, 2, 1}, 21.0f, 14.0f, 7.0f},  // a store without a completed load draws at extent 1
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-64, 64, -64, 64, -64, 64);
    glViewport(0, 0, 128, 128);
    for (const Case& c : cases) {
        auto store = std::make_unique<ModelStore>();
        store->Vertices = {c.vertex, {0, 0, 0}, {0, 1, 0}};
        FaceInfo face{};
        face.Vertex[0] = 0;
        face.Vertex[1] = 1;
        face.Vertex[2] = 2;
        face.Normal[0] = 0.25f;
        face.Normal[1] = -0.5f;
        face.Normal[2] = 2.0f;  // passed on as stored, not normalised
        face.UV[4] = 0.1f;
        face.UV[5] = -0.7f;
        store->Faces = {face};
        store->FaceCount = 1;
        store->ModelExtent = c.extent;
        build(*store);

        GLfloat feedback[64];
        glFeedbackBuffer(64, GL_3D, feedback);
        glRenderMode(GL_FEEDBACK);
        glCallList(kList);
        const GLint count = glRenderMode(GL_RENDER);
        ASSERT_EQ(count, 11) << c.extent;
        ASSERT_EQ(feedback[0], static_cast<GLfloat>(GL_POLYGON_TOKEN));
        ASSERT_EQ(feedback[1], 3.0f);
        EXPECT_EQ(feedback[2] - 64, c.x) << c.extent;
        EXPECT_EQ(feedback[3] - 64, c.y) << c.extent;
        EXPECT_FLOAT_EQ(feedback[4], (64 - c.z) / 128) << c.extent;

        GLfloat value[4];
        glGetFloatv(GL_CURRENT_NORMAL, value);
        EXPECT_EQ(value[0], 0.25f);
        EXPECT_EQ(value[1], -0.5f);
        EXPECT_EQ(value[2], 2.0f);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, value);
        EXPECT_EQ(value[0], 0.1f);
        EXPECT_EQ(value[1], -0.7f);
    }
}

// Material state is compiled where the material index changes from one drawn triangle to the next within a
// pass, and always before the first triangle of the transparent pass.
TEST_F(ModelListTest, MaterialStateOnlyWhereTheIndexChanges) {
    constexpr int A = 0, B = 1, T = 2, X = 77;
    constexpr float a = 0.5f / 16, b = 0.25f / 16, t = 0.125f / 16, fallback = kFallbackAmbient;
    struct Case {
        const char* name;
        std::vector<int> materials;  // one triangle each; -2 stands for a triangle with a vertex out of range
        std::vector<float> compiled;
    };
    const Case cases[] = {
        {"A A B A", {A, A, B, A}, {a, b, a}},
        {"A X A", {A, X, A}, {a, fallback, a}},
        {"X X", {X, X}, {fallback}},
        {"A T A", {A, T, A}, {a, t}},
        {"T A", {T, A}, {a, t}},
        {"T T", {T, T}, {t}},
        {"A (skipped B) A", {A, -2, A}, {a}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        ModelBuilder model;
        model.material(0.5f, 0, 0, 1.0).material(0.25f, 0, 0, 1.0).material(0.125f, 0, 0, 0.5);
        for (int m : c.materials) {
            model.triangle(m < 0 ? B : m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            if (m < 0) model.store().Faces.back().Vertex[2] = 1000;
        }
        recordedAmbientReds.clear();
        recordMaterials = true;
        build(model.store());
        recordMaterials = false;
        EXPECT_EQ(recordedAmbientReds, c.compiled) << c.name;
    }
}

// A bind is compiled where the texture name differs from the last one compiled, and a block holds every
// triangle up to the next state change: a material, a bind, the switch to the transparent pass. Two slots
// that hold the same name need no bind between them; a triangle left out does not end a block.
TEST_F(ModelListTest, BindsOnlyAtTextureChangesAndOneBlockPerRun) {
    constexpr int A = 0, B = 1, C = 2, T = 3, X = 77, Beyond = kTextureSlotCount;
    struct Case {
        const char* name;
        std::vector<int> materials;       // one triangle each; -2 stands for a triangle with a vertex out of range
        std::vector<uint32_t> slotNames;  // names of slots A, B, C, T, X
        const char* calls;
    };
    const Case cases[] = {
        {"A A B B A", {A, A, B, B, A}, {10, 20, 30, 40, 50}, "m B10 ( t t ) m B20 ( t t ) m B10 ( t )"},
        {"A B C sharing a name", {A, B, C}, {10, 10, 20, 40, 50}, "m B10 ( t ) m ( t ) m B20 ( t )"},
        {"X X A, X a texture number", {X, X, A}, {10, 20, 30, 40, 50}, "m B50 ( t t ) m B10 ( t )"},
        {"A T A: transparent last", {A, T, A}, {10, 20, 30, 10, 50}, "m B10 ( t t ) m ( t )"},
        {"T A: transparent in between", {T, A}, {10, 20, 30, 40, 50}, "m B10 ( t ) m B40 ( t )"},
        {"no textures loaded", {A, B, A}, {0, 0, 0, 0, 0}, "m B0 ( t ) m ( t ) m ( t )"},
        {"beyond the slots", {Beyond, Beyond}, {10, 20, 30, 40, 50}, "m B0 ( t t )"},
        {"A (skipped) A", {A, -2, A}, {10, 20, 30, 40, 50}, "m B10 ( t t )"},
        {"none", {}, {10, 20, 30, 40, 50}, ""},
    };
    for (const Case& c : cases) {
        ModelBuilder model;
        model.material(0.5f, 0, 0, 1.0).material(0.25f, 0, 0, 1.0).material(0.75f, 0, 0, 1.0);
        model.material(0.125f, 0, 0, 0.5);
        for (int m : c.materials) {
            model.triangle(m < 0 ? B : m, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            if (m < 0) model.store().Faces.back().Vertex[2] = 1000;
        }
        const int slots[] = {A, B, C, T, X};
        for (size_t i = 0; i < std::size(slots); ++i) textures.Set(slots[i], c.slotNames[i]);
        callLog.clear();
        recordCalls = true;
        build(model.store());
        recordCalls = false;
        EXPECT_EQ(callLog, c.calls) << c.name;
    }
}

// Indices beyond the tables are never read: a Material beyond the texture slots binds texture 0, a triangle
// with a vertex outside Vertices is left out, and FaceCount never reaches past Faces.
TEST_F(ModelListTest, IndicesOutsideTheTablesAreNotRead) {
    ModelBuilder model;
    model.rect(-1, -7, -7, 0, 7, 0);
    model.rect(kTextureSlotCount, 0, -7, 7, 7, 0);
    ModelStore& store = model.store();
    for (int32_t slot = 0; slot < kTextureSlotCount; ++slot) textures.Set(slot, 99);
    store.MaxAbsX = 99;  // what a read just past the slots would find
    build(store);
    glBindTexture(GL_TEXTURE_2D, 5);
    drawModel();
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    expectColour(pixel(-4, 0), 77, 77, 77, "drawn with the fallback material");

    store.Faces.back().Vertex[1] = -1;
    store.Faces.front().Vertex[0] = static_cast<int32_t>(store.Vertices.size());
    store.FaceCount = 10;
    build(store);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawModel();
    // The second triangle of each rectangle is still whole and drawn.
    expectColour(pixel(-6, 6), 77, 77, 77, "a whole triangle");
    expectColour(pixel(-1, -6), 51, 51, 51, "the left-out triangle");
    expectColour(pixel(1, 6), 51, 51, 51, "the left-out triangle");
}

}  // namespace

namespace {

// The correctly rounded float of coordinate * m * 2^-23 (m a 24-bit odd integer), from integers alone.
float ExactlyRounded(int64_t coordinate, uint32_t m) {
    const bool negative = coordinate < 0;
    uint64_t n = static_cast<uint64_t>(negative ? -coordinate : coordinate) * m;
    int drop = 0;
    while ((n >> drop) >= (uint64_t(1) << 24)) ++drop;
    uint64_t q = n >> drop;
    if (drop > 0) {
        const uint64_t rest = n & ((uint64_t(1) << drop) - 1), half = uint64_t(1) << (drop - 1);
        if (rest > half || (rest == half && (q & 1))) ++q;
    }
    const float value = std::ldexp(static_cast<float>(q), drop - 23);
    return negative ? -value : value;
}

// A drawn position is the exact product of the file's integer and the scale, rounded once. A double holds 53
// of the product's up to 56 bits: rounding it first and then to float goes wrong where the double lands exactly
// halfway between two floats. Such values are made on purpose (the product's low bits just above a float
// midpoint), and the rounding must still be right.
TEST(DrawnCoordinateTest, RoundsTheExactProductOnce) {
    int doubleRoundingCases = 0;
    for (uint32_t m = (1u << 23) + 1; m < (1u << 23) + 20000 && doubleRoundingCases < 20; m += 2) {
        const float scale = std::ldexp(static_cast<float>(m), -23);
        // c * m = 2^30 + 1 modulo 2^31: with a 55-bit product, the float keeps 24 bits and the rest is just
        // above one half; the double keeps 53 and rounds the 1 away, landing on the midpoint.
        uint64_t inverse = m;  // Newton's iteration for m^-1 modulo 2^64
        for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
        const int64_t c = static_cast<int64_t>((((uint64_t(1) << 30) + 1) * inverse) & ((uint64_t(1) << 31) - 1));
        for (int64_t coordinate : {c, -c}) {
            const float viaDouble = static_cast<float>(static_cast<double>(coordinate) * scale);
            const float exact = ExactlyRounded(coordinate, m);
            EXPECT_EQ(DrawnCoordinate(coordinate, scale), exact) << coordinate << " * " << scale;
            if (viaDouble != exact) ++doubleRoundingCases;
        }
    }
    EXPECT_GT(doubleRoundingCases, 0) << "no value found where rounding through a double goes wrong";

    // Ordinary values, either side of 2^29 (below it the product is exact in a double and taken as it is), the
    // extremes of the format and the mirrored least integer among them.
    for (int64_t coordinate : {int64_t(0), int64_t(1), int64_t(-7), int64_t(123456789), (int64_t(1) << 29) - 1,
                               int64_t(1) << 29, -(int64_t(1) << 29) + 1, -(int64_t(1) << 29), (int64_t(1) << 29) + 3,
                               int64_t(2147483647), -int64_t(-2147483647 - 1), int64_t(-2147483647 - 1)})
        for (uint32_t m : {(1u << 23) | 1u, 0xABCDEFu | (1u << 23), 0xFFFFFFu}) {
            const float scale = std::ldexp(static_cast<float>(m), -23);
            EXPECT_EQ(DrawnCoordinate(coordinate, scale), ExactlyRounded(coordinate, m)) << coordinate << " " << m;
        }
}

}  // namespace
