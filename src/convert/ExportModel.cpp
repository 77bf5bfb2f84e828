// The drawn model becomes an Assimp scene, which Assimp's exporters write: one mesh per look (a Material value
// of the model file), three vertices of its own per triangle so that each keeps its flat normal and its
// texture coordinates, and one material per look.
#include "ExportModel.h"

#include "Colours.h"
#include "Platform.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

namespace vorlan::convert {

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* extension;
    const char* assimpId;
    const char* name;
    bool zUp;        // the format's tools stand models on the XY plane
    bool materials;  // colours and opacity survive
    bool textures;   // texture files or embedded pictures survive
    bool embedded;   // textures go inside the file
};

// glTF is +Y up by definition and OBJ and COLLADA are read +Y up by f3d and Blender; STL, PLY and 3MF come
// from printing and scanning, where Z is up (3MF by definition), and Blender reads them so.
constexpr FormatInfo kFormats[] = {
    {ExportFormat::Glb, ".glb", "glb2", "glTF 2.0 (binary)", false, true, true, true},
    {ExportFormat::Gltf, ".gltf", "gltf2", "glTF 2.0", false, true, true, true},
    {ExportFormat::Obj, ".obj", "obj", "OBJ", false, true, true, false},
    {ExportFormat::Stl, ".stl", "stlb", "STL (binary)", true, false, false, false},
    {ExportFormat::Ply, ".ply", "plyb", "PLY (binary)", true, false, false, false},
    // Assimp 5.2's 3MF writer turns every colour component below 1 into 0, so no colours are given to it.
    {ExportFormat::ThreeMf, ".3mf", "3mf", "3MF", true, false, false, false},
    {ExportFormat::Dae, ".dae", "collada", "COLLADA", false, true, true, false},
};

const FormatInfo& Info(ExportFormat format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return info;
    throw ConvertError("unknown export format");
}

bool IsGltf(ExportFormat format) { return format == ExportFormat::Glb || format == ExportFormat::Gltf; }

float Clamp01(double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); }

aiColor4D Colour(const float c[4], bool clamp) {
    if (clamp) return aiColor4D(Clamp01(c[0]), Clamp01(c[1]), Clamp01(c[2]), 1.0f);
    return aiColor4D(c[0], c[1], c[2], 1.0f);
}

// The viewer's drawing space is +Y up with the first picture taken from +Z: a Y-up format takes it as it is;
// a Z-up one turns it a quarter about X, so that +Z of the drawing (towards the viewer) becomes -Y, the side a
// front view of those tools shows.
aiVector3D Orient(float x, float y, float z, bool zUp) { return zUp ? aiVector3D(x, -z, y) : aiVector3D(x, y, z); }

std::string TextureFileName(const std::string& stem, const DrawnTexture& texture) {
    return stem + "-" + std::to_string(texture.Number) + ".jpg";
}

aiMaterial* MakeMaterial(const DrawnMaterial& look, const FormatInfo& info, const std::string& texturePath) {
    auto* m = new aiMaterial();
    const aiString name(look.Name);
    m->AddProperty(&name, AI_MATKEY_NAME);
    if (!info.materials) return m;
    const bool gltf = IsGltf(info.format);
    // glTF's colour factors are linear within 0 to 1, and its emission is glow over the viewer's constant 40/255
    // (Colours.h), so that a client's own light takes that constant's place. OBJ and COLLADA take display values
    // as their producers write them, and keep what the display list hands to OpenGL, emission included.
    aiColor4D diffuse = Colour(look.Diffuse, gltf), emission = Colour(look.Emission, gltf);
    if (gltf) {
        diffuse =
            aiColor4D(LinearFromDisplay(diffuse.r), LinearFromDisplay(diffuse.g), LinearFromDisplay(diffuse.b), 1);
        const float glow = LinearFromDisplay(std::max(0.0f, look.Emission[0] - kViewerBaseEmission));
        emission = aiColor4D(glow, glow, glow, 1.0f);
    }
    m->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    m->AddProperty(&emission, 1, AI_MATKEY_COLOR_EMISSIVE);
    if (gltf) {
        // Base colour times texture is what the viewer's modulated texture shows on a lit surface.
        m->AddProperty(&diffuse, 1, AI_MATKEY_BASE_COLOR);
        const float metallic = 0.0f;
        m->AddProperty(&metallic, 1, AI_MATKEY_METALLIC_FACTOR);
    } else {
        const aiColor4D ambient = Colour(look.Ambient, false), specular = Colour(look.Specular, false);
        m->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
        m->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        const float shininess = look.Shininess;
        m->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    }
    // Opacity below 1 becomes blending (glTF's alphaMode BLEND); the viewer's own pass adds instead.
    const float opacity = look.Transparent() ? Clamp01(look.Opacity) : 1.0f;
    m->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    // The viewer draws every triangle from both sides.
    const int twoSided = 1;
    m->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
    if (!texturePath.empty()) {
        const aiString path(texturePath);
        m->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    return m;
}

aiMesh* MakeMesh(const DrawnModel& model, const std::vector<uint32_t>& triangles, uint32_t look, bool zUp) {
    auto* mesh = new aiMesh();
    mesh->mName = aiString(model.Materials[look].Name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = look;
    const unsigned vertices = static_cast<unsigned>(triangles.size() * 3);
    mesh->mNumVertices = vertices;
    mesh->mVertices = new aiVector3D[vertices];
    mesh->mNormals = new aiVector3D[vertices];
    mesh->mTextureCoords[0] = new aiVector3D[vertices];
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = static_cast<unsigned>(triangles.size());
    mesh->mFaces = new aiFace[triangles.size()];
    unsigned v = 0;
    for (size_t f = 0; f < triangles.size(); ++f) {
        const size_t t = triangles[f];
        const float* n = &model.Normals[t * 3];
        // A degenerate triangle has no area to light; formats want a unit normal all the same.
        const bool degenerate = n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
        const aiVector3D normal = degenerate ? Orient(0, 0, 1, zUp) : Orient(n[0], n[1], n[2], zUp);
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3];
        // The stored normal is that of the corners' clockwise order; the formats turn the counter-clockwise
        // side to the front, so the second and third corners change places.
        static constexpr int kCornerOrder[3] = {0, 2, 1};
        for (int k = 0; k < 3; ++k) {
            const int corner = kCornerOrder[k];
            const float* p = &model.Positions[t * 9 + static_cast<size_t>(corner) * 3];
            const float* uv = &model.TexCoords[t * 6 + static_cast<size_t>(corner) * 2];
            mesh->mVertices[v] = Orient(p[0], p[1], p[2], zUp);
            mesh->mNormals[v] = normal;
            mesh->mTextureCoords[0][v] = aiVector3D(uv[0], uv[1], 0.0f);
            face.mIndices[k] = v++;
        }
    }
    return mesh;
}

aiTexture* MakeEmbeddedTexture(const DrawnTexture& texture) {
    auto* t = new aiTexture();
    t->mWidth = static_cast<unsigned>(texture.Jpeg.size());
    t->mHeight = 0;  // compressed: mWidth is the byte count
    std::strncpy(t->achFormatHint, "jpg", sizeof t->achFormatHint);
    t->pcData = new aiTexel[(texture.Jpeg.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
    std::memcpy(t->pcData, texture.Jpeg.data(), texture.Jpeg.size());
    t->mFilename = aiString(std::to_string(texture.Number) + ".jpg");
    return t;
}

// OBJ's material file has a sphere reflection map ("refl -type sphere"), which Assimp's writer leaves out:
// it is added to the materials that the viewer draws with sphere-mapped coordinates.
void AddSphereMaps(const std::string& mtlPath, const DrawnModel& model, const std::vector<std::string>& textureNames) {
    std::string text = ReadWholeFile(mtlPath, uint64_t(1) << 30, "the material file is too large");
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + at, end - at);
        out.append(line);
        if (line.rfind("newmtl ", 0) == 0) {
            std::string name(line.substr(7));
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
            for (const DrawnMaterial& look : model.Materials)
                if (look.Name == name && look.SphereMapped && look.Texture >= 0)
                    out += "refl -type sphere " + textureNames[static_cast<size_t>(look.Texture)] + "\n";
        }
        at = end;
    }
    WriteOutputFile(mtlPath, out);
}

std::vector<std::string> NoEquivalent(const DrawnModel& model, const FormatInfo& info,
                                      const std::vector<bool>& lookUsed) {
    std::vector<std::string> lost;
    size_t transparent = 0, sphere = 0, missing = 0, fallback = 0, textured = 0, degenerate = 0;
    for (size_t i = 0; i < model.Materials.size(); ++i) {
        if (!lookUsed[i]) continue;
        const DrawnMaterial& m = model.Materials[i];
        transparent += m.Transparent();
        sphere += m.SphereMapped;
        missing += m.TextureMissing;
        fallback += m.Fallback;
        textured += m.Texture >= 0;
    }
    for (size_t t = 0; t < model.TriangleCount(); ++t) {
        const float* n = &model.Normals[t * 3];
        degenerate += n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
    }
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    lost.push_back(
        "the glow display option (every triangle added onto the picture) is a way of viewing the model; "
        "no file format holds it");
    if (transparent > 0)
        lost.push_back(count(transparent, "see-through material is", "see-through materials are") +
                       " drawn by the viewer in an additive pass; " +
                       (info.materials ? "written as ordinary blending with its opacity"
                                       : std::string("this format keeps no opacity")));
    if (sphere > 0 && info.format != ExportFormat::Obj)
        lost.push_back(count(sphere, "material has", "materials have") +
                       " a sphere-mapped reflection, which this format cannot express: written with the stored "
                       "texture coordinates");
    if (IsGltf(info.format))
        lost.push_back(
            "ambient and specular colours and shininess have no equivalent in glTF's metallic-roughness "
            "materials (written fully rough, not metallic)");
    if (info.format == ExportFormat::ThreeMf)
        lost.push_back(
            "colours, opacity and emission are not written: the 3MF writer of Assimp 5.2 cannot write "
            "colours (every material is white)");
    else if (!info.materials)
        lost.push_back("this format holds no materials: colours, opacity and emission are not written");
    if (textured > 0 && !info.textures)
        lost.push_back(count(textured, "textured material loses", "textured materials lose") +
                       " its texture: this format holds none");
    if (missing > 0)
        lost.push_back(count(missing, "material names a texture file", "materials name texture files") +
                       " that is not there (the viewer draws those grey): written without a texture");
    if (fallback > 0)
        lost.push_back(count(fallback, "Material value names", "Material values name") +
                       " no material (texture numbers): written as grey materials named fallbackN");
    if (degenerate > 0)
        lost.push_back(count(degenerate, "degenerate triangle", "degenerate triangles") +
                       " (no area, zero normal) written with the normal (0, 0, 1)");
    return lost;
}

// Assimp 5.2's glTF writer declares KHR_materials_volume and FB_ngon_encoding in extensionsUsed whatever the
// scene, and clients warn about every extension they do not know. The list is cut to the names that the JSON
// uses elsewhere (none, here: the member goes). In a .glb the JSON chunk is padded again with blanks and the
// lengths follow.
std::string WithUsedExtensionsOnly(std::string json) {
    const size_t key = json.find("\"extensionsUsed\"");
    if (key == std::string::npos) return json;
    const size_t open = json.find('[', key), close = json.find(']', key);
    if (open == std::string::npos || close == std::string::npos || close < open) return json;
    std::vector<std::string> kept;
    const std::string rest = json.substr(0, key) + json.substr(close + 1);
    for (size_t at = json.find('"', open); at != std::string::npos && at < close; at = json.find('"', at + 1)) {
        const size_t end = json.find('"', at + 1);
        if (end == std::string::npos || end > close) break;
        const std::string quoted = json.substr(at, end - at + 1);
        if (rest.find(quoted) != std::string::npos) kept.push_back(quoted);
        at = end;
    }
    if (!kept.empty()) {
        std::string list;
        for (const std::string& name : kept) list += (list.empty() ? "" : ",") + name;
        return json.replace(open + 1, close - open - 1, list);
    }
    // The whole member goes, with the comma that joins it to a neighbour.
    size_t from = key, to = close + 1;
    const size_t after = json.find_first_not_of(" \t\r\n", to);
    if (after != std::string::npos && json[after] == ',') {
        to = after + 1;
    } else {
        const size_t before = json.find_last_not_of(" \t\r\n", from - 1);
        if (before != std::string::npos && json[before] == ',') from = before;
    }
    return json.erase(from, to - from);
}

void DeclareOnlyUsedExtensions(const std::string& path, bool binary) {
    std::string bytes = ReadWholeFile(path, uint64_t(4) << 30, "the written file is too large");
    if (!binary) {
        WriteOutputFile(path, WithUsedExtensionsOnly(bytes));
        return;
    }
    uint32_t jsonLength = 0;
    if (bytes.size() < 20 || bytes.compare(16, 4, "JSON") != 0) return;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    if (jsonLength > bytes.size() - 20) return;
    std::string json = WithUsedExtensionsOnly(bytes.substr(20, jsonLength));
    json.append((4 - json.size() % 4) % 4, ' ');
    const auto newLength = static_cast<uint32_t>(json.size());
    bytes.replace(20, jsonLength, json);
    const auto total = static_cast<uint32_t>(bytes.size());
    std::memcpy(bytes.data() + 12, &newLength, 4);
    std::memcpy(bytes.data() + 8, &total, 4);
    WriteOutputFile(path, bytes);
}

}  // namespace

std::optional<ExportFormat> ExportFormatFor(const std::string& path) {
    const std::string ext = LowerExtension(path);
    for (const FormatInfo& info : kFormats)
        if (ext == info.extension) return info.format;
    return std::nullopt;
}

std::string ExportExtensions() {
    std::string list;
    for (const FormatInfo& info : kFormats) list += (list.empty() ? "" : ", ") + std::string(info.extension);
    return list;
}

ExportReport ExportDrawnModel(const DrawnModel& model, const std::string& outPath, ExportFormat format,
                              const InputFiles& inputs) {
    const FormatInfo& info = Info(format);
    inputs.RefuseToOverwrite(outPath);
    // Formats have no empty model (glTF's validator calls an empty buffer an error).
    if (model.TriangleCount() == 0) throw ConvertError("The model has no triangles: there is nothing to export");
    const std::string folder = platform::ExtractFilePath(outPath);
    const std::string fileName = platform::ExtractFileName(outPath);
    const std::string stem = platform::ChangeFileExt(fileName, "");

    // The triangles of each look, in file order.
    std::vector<std::vector<uint32_t>> byLook(model.Materials.size());
    for (size_t t = 0; t < model.TriangleCount(); ++t) byLook[model.MaterialOf[t]].push_back(static_cast<uint32_t>(t));
    std::vector<bool> lookUsed(model.Materials.size());
    for (size_t i = 0; i < byLook.size(); ++i) lookUsed[i] = !byLook[i].empty();

    // Textures of the looks that have triangles, each once: embedded in glTF, files beside the others.
    std::vector<int> textureOrder(model.Textures.size(), -1);  // position in scene->mTextures or in the files
    std::vector<std::string> texturePaths(model.Textures.size());
    std::vector<const DrawnTexture*> written;
    if (info.textures) {
        for (size_t i = 0; i < model.Materials.size(); ++i) {
            const int t = model.Materials[i].Texture;
            if (!lookUsed[i] || t < 0 || textureOrder[static_cast<size_t>(t)] >= 0) continue;
            textureOrder[static_cast<size_t>(t)] = static_cast<int>(written.size());
            written.push_back(&model.Textures[static_cast<size_t>(t)]);
            texturePaths[static_cast<size_t>(t)] = info.embedded
                                                       ? "*" + std::to_string(written.size() - 1)
                                                       : TextureFileName(stem, model.Textures[static_cast<size_t>(t)]);
        }
    }

    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode(model.BuiltIn ? "built-in model" : stem);
    std::vector<uint32_t> looks;
    for (uint32_t i = 0; i < model.Materials.size(); ++i)
        if (lookUsed[i]) looks.push_back(i);
    scene->mNumMaterials = static_cast<unsigned>(looks.size());
    scene->mMaterials = new aiMaterial*[looks.size()];
    scene->mNumMeshes = static_cast<unsigned>(looks.size());
    scene->mMeshes = new aiMesh*[looks.size()];
    // One node for each mesh under the root: 3MF makes an object of each node below the root.
    scene->mRootNode->mNumChildren = scene->mNumMeshes;
    scene->mRootNode->mChildren = new aiNode*[looks.size()];
    for (size_t k = 0; k < looks.size(); ++k) {
        const DrawnMaterial& look = model.Materials[looks[k]];
        const std::string texturePath =
            info.textures && look.Texture >= 0 ? texturePaths[static_cast<size_t>(look.Texture)] : std::string();
        scene->mMaterials[k] = MakeMaterial(look, info, texturePath);
        scene->mMeshes[k] = MakeMesh(model, byLook[looks[k]], looks[k], info.zUp);
        scene->mMeshes[k]->mMaterialIndex = static_cast<unsigned>(k);
        aiNode* node = new aiNode(look.Name);
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{static_cast<unsigned>(k)};
        scene->mRootNode->mChildren[k] = node;
    }
    if (info.embedded && !written.empty()) {
        scene->mNumTextures = static_cast<unsigned>(written.size());
        scene->mTextures = new aiTexture*[written.size()];
        for (size_t i = 0; i < written.size(); ++i) scene->mTextures[i] = MakeEmbeddedTexture(*written[i]);
    }

    StagingFolder staging(folder);
    {
        Assimp::Exporter exporter;
        if (exporter.Export(scene.get(), info.assimpId, staging.Path() + fileName) != aiReturn_SUCCESS)
            throw ConvertError("Cannot export " + outPath + ": " + exporter.GetErrorString());
    }
    if (IsGltf(format)) DeclareOnlyUsedExtensions(staging.Path() + fileName, format == ExportFormat::Glb);
    if (!info.embedded) {
        for (const DrawnTexture* texture : written)
            WriteOutputFile(staging.Path() + TextureFileName(stem, *texture), texture->Jpeg);
        if (format == ExportFormat::Obj) {
            std::vector<std::string> names(model.Textures.size());
            for (size_t t = 0; t < model.Textures.size(); ++t)
                if (textureOrder[t] >= 0) names[t] = texturePaths[t];
            AddSphereMaps(staging.Path() + stem + ".mtl", model, names);
        }
    }

    ExportReport report;
    report.Files = staging.Commit(inputs, fileName);
    // Reported with the model file first.
    std::rotate(report.Files.begin(), report.Files.end() - 1, report.Files.end());
    report.Triangles = model.TriangleCount();
    report.Materials = looks.size();
    report.Textures = written.size();
    report.NoEquivalent = NoEquivalent(model, info, lookUsed);
    return report;
}

}  // namespace vorlan::convert
