// import: what a source in today's formats becomes in a model file, its textures, its numbers, and the cases
// where nothing may be written.

#include "BODLoader.h"
#include "ConvertFiles.h"
#include "ConvertTestSupport.h"
#include "DrawnModel.h"
#include "ImportModel.h"
#include "ImportedScene.h"

#include "ImageSupport.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <array>
#include <cmath>
#include <cstring>
#include <set>

using namespace vorlan;

namespace {

using converttest::Fixture;
using converttest::FolderNames;
using converttest::RunTool;
using vorlan::convert::DrawnMaterial;
using vorlan::convert::DrawnModel;

// Colours are whole 255ths in a model file: within half of one, and a rounding's worth.
constexpr double kColourStep = 0.5 / 255 + 1e-6;

DrawnModel LoadInto(const std::string& file, const std::string& folder) {
    DrawnModel model;
    EXPECT_TRUE(vorlan::convert::LoadDrawnModel(file, folder + "/", model));
    return model;
}

const DrawnMaterial* ByName(const DrawnModel& model, int32_t materialValue) {
    for (const DrawnMaterial& m : model.Materials)
        if (m.MaterialValue == materialValue) return &m;
    return nullptr;
}

// The OBJ fixture as the viewer draws it after import: colours, emission (grey), shininess (0 to 128 as
// OpenGL takes it), opacity and the sphere map from the material file, the JPEG texture unchanged, and a
// white picture for the material without one. The largest coordinate (the lamp's top, 3.5) becomes 8388607.
TEST(ImportTest, ObjMaterialsTexturesAndCoordinates) {
    testsupport::TempDir dir;
    const auto run = RunTool({"import", Fixture("crate.obj"), dir.file("crate.bod"), "--verbose"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Triangles: 13"), std::string::npos) << run.out;
    const std::string text = testsupport::ReadFile(dir.file("crate.bod"));
    EXPECT_NE(text.find("\n0;8388607;0;\n"), std::string::npos);
    EXPECT_NE(text.find("\n2396745;0;-4793490;\n"), std::string::npos);  // (-1, 0, -2), X mirrored back

    const DrawnModel model = LoadInto(dir.file("crate.bod"), dir.path());
    ASSERT_EQ(model.TriangleCount(), 13u);
    const DrawnMaterial* planks = ByName(model, 0);
    const DrawnMaterial* lamp = ByName(model, 1);
    ASSERT_TRUE(planks && lamp);
    const float planksAmbient[3] = {0.2f, 0.3f, 0.4f}, planksDiffuse[3] = {0.8f, 0.6f, 0.4f};
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(planks->Ambient[c], planksAmbient[c], kColourStep);
        EXPECT_NEAR(planks->Diffuse[c], planksDiffuse[c], kColourStep);
        EXPECT_NEAR(planks->Specular[c], 0.5, kColourStep);
        EXPECT_NEAR(planks->Emission[c], 0.1, kColourStep);
        EXPECT_NEAR(lamp->Emission[c], 0.6, kColourStep);
    }
    EXPECT_EQ(planks->Shininess, 64);
    EXPECT_EQ(lamp->Shininess, 128);  // Ns 2000
    EXPECT_NEAR(planks->Opacity, 0.5, kColourStep);
    EXPECT_TRUE(planks->SphereMapped);
    EXPECT_EQ(lamp->Opacity, 1.0);
    ASSERT_GE(planks->Texture, 0);
    EXPECT_EQ(model.Textures[size_t(planks->Texture)].Jpeg, testsupport::ReadFile(Fixture("crate-planks.jpg")));
    ASSERT_GE(lamp->Texture, 0);
    EXPECT_EQ(model.Textures[size_t(lamp->Texture)].Width, 1);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"1.jpg", "2.jpg", "crate.bod"}));
}

// The glTF fixture: its PNG texture becomes a JPEG the viewer decodes with the same picture, its node
// transform is applied, blending becomes opacity and doubleSided two-sided lighting; a package with a key.
TEST(ImportTest, GltfPngTextureNodeTransformAndPackage) {
    testsupport::TempDir dir;
    const auto run = RunTool({"import", Fixture("prism.gltf"), dir.file("prism.pbd"), "--key", "0x5A"});
    ASSERT_EQ(run.status, 0) << run.err;
    // One line names what the model file could not keep; --verbose has the details.
    EXPECT_EQ(run.out,
              "Not carried over: textures converted, blending kind, colours converted (--verbose for details)\n");
    const std::string package = testsupport::ReadFile(dir.file("prism.pbd"));
    EXPECT_EQ(uint8_t(package[0]), 0x56 ^ 0x5A);
    std::string text;
    ASSERT_TRUE(UnpackPBD(dir.file("prism.pbd"), text));
    // The prism, moved up by 2 and doubled, reaches y = 4: the top of the model.
    EXPECT_NE(text.find("\n0;8388607;0;\n"), std::string::npos) << text;

    const DrawnModel model = LoadInto(dir.file("prism.pbd"), dir.path());
    const DrawnMaterial* checker = ByName(model, 0);
    ASSERT_TRUE(checker);
    EXPECT_TRUE(checker->TwoSided);
    EXPECT_NEAR(checker->Opacity, 0.5, kColourStep);
    ASSERT_GE(checker->Texture, 0);
    const std::string& jpeg = model.Textures[size_t(checker->Texture)].Jpeg;
    // The top row is green, the next starts with blue then red (8 x 4 pixels).
    tjhandle decoder = tjInitDecompress();
    std::vector<uint8_t> rgb(size_t(8) * 4 * 3);
    ASSERT_EQ(tjDecompress2(decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), rgb.data(), 8, 0,
                            4, TJPF_RGB, 0),
              0);
    tjDestroy(decoder);
    auto expectPixel = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = &rgb[size_t(y * 8 + x) * 3];
        EXPECT_NEAR(p[0], r, 12) << x << "," << y;
        EXPECT_NEAR(p[1], g, 12) << x << "," << y;
        EXPECT_NEAR(p[2], b, 12) << x << "," << y;
    };
    expectPixel(0, 0, 0, 200, 0);
    expectPixel(0, 1, 220, 30, 30);
    expectPixel(1, 1, 30, 30, 220);
}

// --scale sets the units: the OBJ's corner (-1, 0, -2) at 1000 units a source unit, X mirrored back.
TEST(ImportTest, ScaleSetsTheUnits) {
    testsupport::TempDir dir;
    ASSERT_EQ(RunTool({"import", Fixture("crate.obj"), dir.file("crate.bod"), "--scale", "1000"}).status, 0);
    const std::string text = testsupport::ReadFile(dir.file("crate.bod"));
    EXPECT_NE(text.find("\n1000;0;-2000;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n0;3500;0;\n"), std::string::npos) << text;
}

// A source without materials (STL) gets a plain grey that shades: no highlight, so the sphere shows many grey
// levels from its lit middle to its rim, not one flat white.
TEST(ImportTest, StlSphereImportsShaded) {
    testsupport::TempDir dir;
    std::string stl = "solid sphere\n";
    const int rings = 16, sides = 32;
    auto point = [&](int i, int j) {
        const double theta = M_PI * i / rings, phi = 2 * M_PI * j / sides;
        return std::array<double, 3>{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
    };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const auto a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            for (const auto& t : {std::array{a, b, c}, std::array{a, c, d}}) {
                stl += "facet normal 0 0 0\nouter loop\n";
                for (const auto& p : t)
                    stl += "vertex " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) +
                           "\n";
                stl += "endloop\nendfacet\n";
            }
        }
    ASSERT_TRUE(testsupport::WriteFile(dir.file("sphere.stl"), stl + "endsolid sphere\n"));
    ASSERT_EQ(RunTool({"import", dir.file("sphere.stl"), dir.file("sphere.bod")}).status, 0);
    const DrawnModel model = LoadInto(dir.file("sphere.bod"), dir.path());
    ASSERT_EQ(model.Materials.size(), 1u);
    EXPECT_EQ(model.Materials[0].Specular[0], 0.0f);
    EXPECT_GT(model.Materials[0].Diffuse[0], 0.5f);

    ASSERT_EQ(RunTool({"render", dir.file("sphere.bod"), "-o", dir.file("sphere.png"), "--alpha"}).status, 0);
    vorlan::RenderedImage picture;
    ASSERT_TRUE(imagetest::ReadPNG(dir.file("sphere.png"), picture));
    std::set<int> greys;
    for (size_t p = 0; p < picture.Rgba.size(); p += 4) {
        if (picture.Rgba[p + 3] == 0) continue;
        EXPECT_EQ(picture.Rgba[p], picture.Rgba[p + 2]);
        greys.insert(picture.Rgba[p]);
    }
    EXPECT_GE(greys.size(), 40u);
    EXPECT_GE(*greys.rbegin() - *greys.begin(), 100);
}

// An imported model opens textured wherever the texture folder points: a texture that is not there is looked
// for beside the model, where import wrote it.
TEST(ImportTest, TexturesAreFoundBesideTheModel) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("models"));
    std::filesystem::create_directories(dir.file("textures"));
    ASSERT_EQ(RunTool({"import", Fixture("crate.obj"), dir.file("models/crate.bod")}).status, 0);
    const auto info = RunTool({"info", dir.file("models/crate.bod"), "--textures", dir.file("textures")});
    EXPECT_NE(info.out.find("Missing texture files: 0"), std::string::npos) << info.out;
}

// Texture numbers go round the files already in the output folder, which stay as they are.
TEST(ImportTest, TextureNumbersLeaveOtherFilesAlone) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("1.jpg"), "someone else's texture"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("3.jpg"), "another one"));
    ASSERT_EQ(RunTool({"import", Fixture("crate.obj"), dir.file("crate.bod")}).status, 0);
    EXPECT_EQ(testsupport::ReadFile(dir.file("1.jpg")), "someone else's texture");
    EXPECT_EQ(testsupport::ReadFile(dir.file("3.jpg")), "another one");
    EXPECT_EQ(testsupport::ReadFile(dir.file("2.jpg")), testsupport::ReadFile(Fixture("crate-planks.jpg")));
    EXPECT_NE(testsupport::ReadFile(dir.file("crate.bod")).find("MATERIAL1: 0;2;"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("4.jpg")));
}

// A model beyond a limit fails with the loader's words before anything is written. The limits are the
// viewer's (8,388,608 triangles); the library takes smaller ones so that the test need not build a source
// of that size.
TEST(ImportTest, BeyondALimitWritesNothing) {
    testsupport::TempDir dir;
    struct Case {
        vorlan::convert::ImportOptions options;
        const char* message;
    };
    const Case cases[] = {
        {{.MaxTriangles = 12}, "The model has more than 12 triangles; larger models are not supported"},
        {{.MaxVertices = 10}, "The model has more than 10 vertices; larger models are not supported"},
        {{.MaxMaterials = 1}, "The model has more than 1 materials; larger models are not supported"},
        {{.Scale = 1e12}, "would not fit in a 32-bit integer"},
        // Beyond 64 bits too: the check is made before the rounding, which would overflow.
        {{.Scale = 1e20}, "would not fit in a 32-bit integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            vorlan::convert::ImportModel(Fixture("crate.obj"), dir.file("crate.bod"), c.options);
            ADD_FAILURE() << "no error";
        } catch (const vorlan::convert::ConvertError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_TRUE(FolderNames(dir.path()).empty());
    }
    // The same through the program: its error, its status, nothing written.
    const auto run = RunTool({"import", Fixture("crate.obj"), dir.file("crate.bod"), "--scale", "1e12"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("32-bit"), std::string::npos) << run.err;
    EXPECT_TRUE(FolderNames(dir.path()).empty());
}

// Files the importer reads are never written: here the OBJ's material library is named like the output.
TEST(ImportTest, FailuresAndRefusals) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("odd.obj"),
                                       "mtllib odd.bod\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n"));
    const std::string library = "newmtl red\nKd 1 0 0\n";
    ASSERT_TRUE(testsupport::WriteFile(dir.file("odd.bod"), library));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("noise.xyz"), "not a model at all"));
    const auto before = FolderNames(dir.path());
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"import", dir.file("odd.obj"), dir.file("odd.bod")}, 1, "Refusing to overwrite"},
        {{"import", dir.file("absent.obj"), dir.file("a.bod")}, 1, "the file could not be imported: "},
        {{"import", dir.file("noise.xyz"), dir.file("a.bod")}, 1, "the file could not be imported: "},
        {{"import", Fixture("crate.obj"), dir.file("a.obj")}, 64, "import writes .bod or .pbd"},
        {{"import", Fixture("crate.obj"), dir.file("a.bod"), "--key", "7"}, 64, "--key is for .pbd"},
        {{"import", Fixture("crate.obj"), dir.file("a.bod"), "--scale", "-1"}, 64, "--scale takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.args[2]);
        const auto run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(dir.path()), before);
    }
    EXPECT_EQ(testsupport::ReadFile(dir.file("odd.bod")), library);
}

}  // namespace

namespace {

// The child's answer is data from a process that read a hostile file: a damaged one is refused before
// anything is allocated for it or indexed with it, and a sound one decodes to what was sent.
TEST(ImportTest, TheChildsAnswerIsCheckedBeforeUse) {
    vorlan::convert::ImportedScene scene;
    scene.Materials.emplace_back().Name = "m";
    scene.Materials[0].DiffuseEmbedded = 0;
    scene.Textures.push_back({2, 1, "rgbrgb"});
    vorlan::convert::ImportedMesh& mesh = scene.Meshes.emplace_back();
    mesh.Positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.Corners = {0, 1, 2};
    scene.Opened = {"/a/b.obj"};
    const std::string sound = vorlan::convert::EncodeScene(scene);
    EXPECT_EQ(vorlan::convert::EncodeScene(vorlan::convert::DecodeScene(sound)), sound);

    auto damaged = [&](size_t at, uint32_t value) {
        std::string bytes = sound;
        std::memcpy(bytes.data() + at, &value, 4);
        return bytes;
    };
    // The position count (9, then the first vertex at the origin) and the last corner (2, after 3; 0; 1).
    const size_t positionsAt = sound.find(std::string("\x09\0\0\0", 4) + std::string(12, '\0'));
    const size_t cornersAt = sound.find(std::string("\x03\0\0\0\0\0\0\0\x01\0\0\0\x02\0\0\0", 16));
    ASSERT_NE(positionsAt, std::string::npos);
    ASSERT_NE(cornersAt, std::string::npos);
    const std::vector<std::string> cases = {
        sound.substr(0, sound.size() - 1),  // cut short
        sound + "x",                        // left over
        damaged(0, 0),                      // not an answer
        damaged(8, 0xFFFFFFFF),             // four thousand million materials
        damaged(positionsAt, 0x7FFFFFFF),   // positions beyond the bytes
        damaged(cornersAt + 12, 3),         // a corner naming vertex 3 of three
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_THROW(vorlan::convert::DecodeScene(cases[i]), vorlan::convert::ConvertError);
    }
}

}  // namespace
