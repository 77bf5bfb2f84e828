// export: the files it writes are valid for the format's own validator, hold the model as the viewer draws it
// (scale, mirror, orientation, winding, materials, the JPEG bytes), and appear whole or not at all.

#include "ConvertTestSupport.h"
#include "SceneSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <sstream>

using namespace vorlan;

namespace {

using converttest::FolderNames;
using converttest::ReadScene;
using converttest::RunTool;
using converttest::Sample;
using nlohmann::json;

// Every model the viewer can show: the samples and the built-in model ("").
const char* const kModels[] = {"", "cube.bod", "pyramid.bod", "house.bod", "ship.bod", "ship.pbd"};

std::vector<std::string> ExportArguments(const std::string& model, const std::string& output) {
    if (model.empty()) return {"export", output};
    return {"export", Sample(model), output};
}

// The Khronos glTF-Validator on every .glb and .gltf that export writes for the samples and the built-in model:
// no errors. Its summary is printed for the record.
TEST(ExportTest, GltfValidatorFindsNoErrorInAnyExport) {
    testsupport::TempDir dir;
    std::vector<std::string> files;
    for (const char* model : kModels) {
        for (const char* ext : {".glb", ".gltf"}) {
            std::string name = std::string(*model ? model : "builtin") + ext;
            std::replace(name.begin(), name.end() - static_cast<long>(std::strlen(ext)), '.', '-');
            const std::string output = dir.file(name);
            ASSERT_EQ(RunTool(ExportArguments(model, output)).status, 0) << name;
            files.push_back(output);
        }
    }
    std::vector<std::string> args = {VORLAN_GLTF_VALIDATOR};
    args.insert(args.end(), files.begin(), files.end());
    const auto run = converttest::RunProgram(VORLAN_NODE, args);
    ASSERT_NE(run.status, 2) << "the validator did not run (scripts/setup.sh installs it): " << run.err;
    std::istringstream lines(run.out);
    std::string line;
    size_t reports = 0;
    while (std::getline(lines, line)) {
        const json report = json::parse(line);
        ++reports;
        std::cout << "glTF-Validator: " << std::filesystem::path(report["file"].get<std::string>()).filename().string()
                  << ": " << report["errors"] << " errors, " << report["warnings"] << " warnings, " << report["infos"]
                  << " infos, " << report["hints"] << " hints\n";
        std::string messages;
        for (const json& m : report["messages"])
            messages += "  " + m["severity"].get<std::string>() + " " + m["code"].get<std::string>() + " " +
                        m["pointer"].get<std::string>() + ": " + m["message"].get<std::string>() + "\n";
        EXPECT_EQ(report["errors"], 0) << report["file"] << "\n" << messages;
    }
    EXPECT_EQ(reports, files.size());
    EXPECT_EQ(run.status, 0);
}

// The JSON chunk and the binary chunk of a .glb.
struct Glb {
    json gltf;
    std::string bin;

    explicit Glb(const std::string& path) {
        const std::string bytes = testsupport::ReadFile(path);
        if (bytes.size() < 20 || bytes.compare(0, 4, "glTF") != 0) throw std::runtime_error("not a .glb: " + path);
        auto u32 = [&](size_t at) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + at, 4);
            return v;
        };
        const uint32_t jsonLength = u32(12);
        gltf = json::parse(bytes.substr(20, jsonLength));
        const size_t binAt = 20 + jsonLength;
        if (binAt + 8 <= bytes.size()) bin = bytes.substr(binAt + 8, u32(binAt));
    }

    std::string Image(const json& image) const {
        const json& view = gltf["bufferViews"][image["bufferView"].get<size_t>()];
        return bin.substr(view.value("byteOffset", size_t(0)), view["byteLength"].get<size_t>());
    }
    const json& Material(const std::string& name) const {
        for (const json& m : gltf["materials"])
            if (m["name"] == name) return m;
        throw std::runtime_error("no material " + name);
    }
};

// The pyramid in glTF: every material two-sided as the viewer draws it, the see-through veil blended with its
// opacity and glowing with its emission, triangles that name texture 22 in the grey fallback material, and each
// texture file's JPEG bytes embedded unchanged.
TEST(ExportTest, GlbHoldsMaterialsAndTheTextureFilesUnchanged) {
    testsupport::TempDir dir;
    ASSERT_EQ(RunTool({"export", Sample("pyramid.bod"), dir.file("p.glb")}).status, 0);
    const Glb glb(dir.file("p.glb"));

    for (const json& m : glb.gltf["materials"]) EXPECT_EQ(m.value("doubleSided", false), true) << m["name"];
    // material3: 120;60;40 ... opacity number 140, emission 80 (+40). Colour factors are linear (sRGB decoded);
    // emission is the excess over the viewer's constant 40/255; alpha stays the opacity.
    const json& veil = glb.Material("material3");
    EXPECT_EQ(veil["alphaMode"], "BLEND");
    EXPECT_NEAR(veil["pbrMetallicRoughness"]["baseColorFactor"][3].get<double>(), 115.0 / 255.0, 1e-6);
    EXPECT_NEAR(veil["pbrMetallicRoughness"]["baseColorFactor"][0].get<double>(), 0.127438, 1e-5);     // 100/255
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(veil["emissiveFactor"][c].get<double>(), 0.080220, 1e-5);  // 80/255
    EXPECT_EQ(glb.Material("material0").value("alphaMode", "OPAQUE"), "OPAQUE");
    EXPECT_FALSE(glb.Material("material0").contains("emissiveFactor"));  // emission number 0: no glow
    const json& ground = glb.Material("fallback22");
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(ground["pbrMetallicRoughness"]["baseColorFactor"][c].get<double>(), 0.073239, 1e-5);  // 0.3

    std::set<std::string> expected, embedded;
    for (const char* number : {"20", "21", "22", "23", "24"})
        expected.insert(testsupport::ReadFile(Sample(std::string(number) + ".jpg")));
    for (const json& image : glb.gltf["images"]) {
        EXPECT_EQ(image["mimeType"], "image/jpeg");
        embedded.insert(glb.Image(image));
    }
    EXPECT_EQ(embedded, expected);
    // The ground's material shows texture 22.
    const size_t texture = ground["pbrMetallicRoughness"]["baseColorTexture"]["index"];
    const size_t image = glb.gltf["textures"][texture]["source"];
    EXPECT_EQ(glb.Image(glb.gltf["images"][image]), testsupport::ReadFile(Sample("22.jpg")));
}

// The crate's floor spans -96..96 in X and Z and lies at Y = -41, so the extent is 96: the drawing scale maps
// it to +-7. glTF keeps the viewer's +Y up; STL stands the model on the XY plane, turned a quarter about X.
TEST(ExportTest, PositionsAreTheDrawnOnesStandingUpInEachFormat) {
    testsupport::TempDir dir;
    ASSERT_EQ(RunTool({"export", Sample("cube.bod"), dir.file("c.glb")}).status, 0);
    ASSERT_EQ(RunTool({"export", Sample("cube.bod"), dir.file("c.stl")}).status, 0);
    const float s = 7.0f / 96.0f;
    aiVector3D low, high;
    ReadScene(dir.file("c.glb")).Box(low, high);
    EXPECT_NEAR(low.x, -7, 1e-6);
    EXPECT_NEAR(high.x, 7, 1e-6);
    EXPECT_NEAR(low.y, -41 * s, 1e-6);
    EXPECT_NEAR(high.y, 40 * s, 1e-6);
    EXPECT_NEAR(low.z, -7, 1e-6);
    EXPECT_NEAR(high.z, 7, 1e-6);
    ReadScene(dir.file("c.stl")).Box(low, high);
    EXPECT_NEAR(low.z, -41 * s, 1e-6);
    EXPECT_NEAR(high.z, 40 * s, 1e-6);
    EXPECT_NEAR(low.y, -7, 1e-6);
    EXPECT_NEAR(high.y, 7, 1e-6);

    // The mirror: the crate's corner (-40, -40, 40) is drawn at x = +40 s. Its front face (z = 40) holds
    // corners at x = +-40 s, so look at the glTF position of a corner that is not on the symmetric floor.
    const ReadScene glb(dir.file("c.glb"), 0);
    bool found = false;
    for (unsigned m = 0; m < glb->mNumMeshes && !found; ++m)
        for (unsigned v = 0; v < glb->mMeshes[m]->mNumVertices && !found; ++v) {
            const aiVector3D& p = glb->mMeshes[m]->mVertices[v];
            found = std::fabs(p.x - 40 * s) < 1e-6 && std::fabs(p.y + 40 * s) < 1e-6 && std::fabs(p.z - 40 * s) < 1e-6;
        }
    EXPECT_TRUE(found);
}

// Each triangle's counter-clockwise side, the front in these formats, is the side its normal points to, so a
// tool that lights two-sided triangles by their front lights them as the viewer does.
TEST(ExportTest, EveryTriangleFacesItsNormal) {
    testsupport::TempDir dir;
    for (const char* model : kModels) {
        for (const char* ext : {".glb", ".obj"}) {
            SCOPED_TRACE(std::string(model) + ext);
            const std::string output = dir.file(std::string("m") + ext);
            ASSERT_EQ(RunTool(ExportArguments(model, output)).status, 0);
            const ReadScene scene(output, 0);
            size_t faces = 0;
            for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
                const aiMesh* mesh = scene->mMeshes[m];
                ASSERT_TRUE(mesh->HasNormals());
                for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                    const aiFace& face = mesh->mFaces[f];
                    const aiVector3D& a = mesh->mVertices[face.mIndices[0]];
                    const aiVector3D geometric =
                        (mesh->mVertices[face.mIndices[1]] - a) ^ (mesh->mVertices[face.mIndices[2]] - a);
                    if (geometric.Length() < 1e-9f) continue;  // a degenerate triangle
                    EXPECT_GT(geometric * mesh->mNormals[face.mIndices[0]], 0.0f) << "face " << f << " of mesh " << m;
                    ++faces;
                }
            }
            EXPECT_GT(faces, 0u);
        }
    }
}

// Every format export writes reads back with all the triangles; OBJ and COLLADA get the texture files beside
// them, byte for byte the files the viewer loads.
TEST(ExportTest, EveryFormatKeepsEveryTriangle) {
    for (const char* ext : {".glb", ".gltf", ".obj", ".stl", ".ply", ".3mf", ".dae"}) {
        SCOPED_TRACE(ext);
        testsupport::TempDir dir;
        const std::string output = dir.file(std::string("house") + ext);
        const auto run = RunTool({"export", Sample("house.bod"), output});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ReadScene(output).Triangles(), 30u);
        if (std::string(ext) == ".obj" || std::string(ext) == ".dae") {
            for (const char* number : {"30", "31", "32", "33"})
                EXPECT_EQ(testsupport::ReadFile(dir.file(std::string("house-") + number + ".jpg")),
                          testsupport::ReadFile(Sample(std::string(number) + ".jpg")));
        }
    }
}

TEST(ExportTest, VerboseListsWhatTheFormatCannotHold) {
    testsupport::TempDir dir;
    const auto glb = RunTool({"export", Sample("house.bod"), dir.file("h.glb"), "--verbose"});
    ASSERT_EQ(glb.status, 0);
    for (const char* lost : {"glow", "sphere-mapped reflection", "shininess", "additive pass"})
        EXPECT_NE(glb.out.find(lost), std::string::npos) << lost << "\n" << glb.out;
    // OBJ's material file holds the sphere map and the shininess.
    const auto obj = RunTool({"export", Sample("house.bod"), dir.file("h.obj"), "--verbose"});
    ASSERT_EQ(obj.status, 0);
    EXPECT_EQ(obj.out.find("sphere-mapped"), std::string::npos) << obj.out;
    EXPECT_EQ(obj.out.find("shininess"), std::string::npos) << obj.out;
}

// Failures: the status of the load, and no file written or changed, no temporary file left.
TEST(ExportTest, FailuresWriteNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFile(dir.file("refused.bod"), "// VERSION 2\n1;\n0;0;0;\n-1;-1;-1;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("bad.bod"), "1;\n0;x;0;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("empty.bod"), "1;\n0;0;0;\n-1;-1;-1;\n"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("textured.bod"), testsupport::ReadFile(Sample("cube.bod"))));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("10.jpg"), "not a picture"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("out.glb"), "old"));
    const std::vector<std::string> before = FolderNames(dir.path());

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"export", dir.file("refused.bod"), dir.file("out.glb")}, 2, "Ошибка чтения файла!"},
        {{"export", dir.file("bad.bod"), dir.file("out.glb")}, 1, "'X' is not a valid integer value"},
        {{"export", dir.file("textured.bod"), dir.file("out.obj")}, 1, "Cannot load texture"},
        {{"export", dir.file("absent.bod"), dir.file("out.glb")}, 1, "Cannot open file"},
        {{"export", dir.file("empty.bod"), dir.file("out.glb")}, 1, "no triangles"},
        {{"export", Sample("cube.bod"), dir.file("out.fbx")}, 64, "cannot tell the format"},
        {{"export", Sample("cube.bod"), dir.file("no-such-folder/out.glb")}, 1, "Cannot create a temporary folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " -> " + c.args[2]);
        const auto run = RunTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(FolderNames(dir.path()), before);
        EXPECT_EQ(testsupport::ReadFile(dir.file("out.glb")), "old");
    }
}

// An output that is another name of the input (here a link to it) is refused, and the input stays.
TEST(ExportTest, RefusesToOverwriteItsInput) {
    testsupport::TempDir dir;
    const std::string model = testsupport::ReadFile(Sample("cube.bod"));
    ASSERT_TRUE(testsupport::WriteFile(dir.file("cube.bod"), model));
    ASSERT_EQ(symlink(dir.file("cube.bod").c_str(), dir.file("cube.glb").c_str()), 0);
    const auto run = RunTool({"export", dir.file("cube.bod"), dir.file("cube.glb")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Refusing to overwrite"), std::string::npos) << run.err;
    EXPECT_EQ(testsupport::ReadFile(dir.file("cube.bod")), model);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"cube.bod", "cube.glb"}));
}

}  // namespace

namespace {

// A staging folder that a killed export left is removed by the next export into its folder; only ours (the name
// pattern, a real folder) and only when it has not been touched for a minute.
TEST(ExportTest, StaleStagingFoldersOfOursGo) {
    testsupport::TempDir dir;
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const char* name : {".vorlan-model-AbC123", ".vorlan-model-fresh1", ".vorlan-model-longer-name", "keep"}) {
        std::filesystem::create_directory(dir.file(name));
        ASSERT_TRUE(testsupport::WriteFile(dir.file(name) + "/part.obj", "half written"));
        if (std::string(name) != ".vorlan-model-fresh1") std::filesystem::last_write_time(dir.file(name), old);
    }
    ASSERT_EQ(RunTool({"export", dir.file("m.stl")}).status, 0);
    EXPECT_EQ(FolderNames(dir.path()),
              (std::vector<std::string>{".vorlan-model-fresh1", ".vorlan-model-longer-name", "keep", "m.stl"}));
}

}  // namespace
