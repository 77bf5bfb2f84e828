// Assimp reads the source, triangulated and with its node transforms applied; the triangles become BOD text:
// quantised vertices shared by position, one MATERIAL line per material that triangles use, and texture
// coordinates on the triangle lines. Textures become numbered JPEG files beside the output.
#include "ImportModel.h"

#include "ConvertFiles.h"
#include "DrawnModel.h"
#include "PBDWriter.h"
#include "Platform.h"
#include "TexturePictures.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/GltfMaterial.h>
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

namespace vorlan::convert {

namespace {

// Assimp's file access, noting every file the importer opens (material libraries, buffers), so that none of
// them is overwritten by an output.
class RecordingIOSystem : public Assimp::DefaultIOSystem {
public:
    explicit RecordingIOSystem(std::vector<std::string>& opened) : opened_(opened) {}
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
        if (stream) opened_.emplace_back(file);
        return stream;
    }

private:
    std::vector<std::string>& opened_;
};

// STL, PLY and 3MF stand models on the XY plane (export turns the drawing so); the rest are +Y up like the
// viewer's drawing space.
bool ZUpFormat(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".stl" || ext == ".ply" || ext == ".3mf";
}

int ColourNumber(float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

// A comment of the text may hold anything but a line break, and no upper-case "VER": the loader refuses a file
// with that anywhere in a line, comments included.
std::string CommentText(std::string text) {
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 32) c = ' ';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void AppendNumber(std::string& out, int64_t value) {
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out += ';';
}

// The shortest text that reads back to the same float; the parser takes "e" exponents after upper-casing.
void AppendReal(std::string& out, float value) {
    if (!std::isfinite(value)) value = 0.0f;
    char buffer[32];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    out += ';';
}

using Quantised = std::array<int32_t, 3>;
struct QuantisedHash {
    size_t operator()(const Quantised& q) const {
        return static_cast<size_t>((uint64_t(uint32_t(q[0])) * 0x9E3779B97F4A7C15ull) ^
                                   (uint64_t(uint32_t(q[1])) * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(uint32_t(q[2])));
    }
};

struct Material {
    std::string Name;
    int Ambient[3], Diffuse[3], Specular[3];  // red, green, blue, 0 to 255
    int Opacity = 0;                          // the line's number: 255 - 255 * opacity
    int Emission = 0;                         // the line's number: 255 * emission - 40
    int Shininess = 0;
    int TwoSided = 0;
    int SphereMap = 0;
    int Texture = -1;  // index into the import's textures
};

// The sphere reflection maps of an OBJ material library, by material name. Assimp's reader skips "refl" lines,
// and export writes them for the materials that the viewer draws sphere-mapped. A "refl" line without a type
// is a sphere map too; cube maps ("-type cube_top" ...) are not read.
std::map<std::string, std::string> SphereMaps(const std::string& mtlText) {
    std::map<std::string, std::string> maps;
    std::string material;
    size_t at = 0;
    while (at < mtlText.size()) {
        size_t end = mtlText.find('\n', at);
        if (end == std::string::npos) end = mtlText.size();
        std::string line = mtlText.substr(at, end - at);
        at = end + 1;
        std::replace(line.begin(), line.end(), '\t', ' ');
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (line.rfind("newmtl ", 0) == 0) {
            material = line.substr(7);
            material.erase(0, material.find_first_not_of(' '));
        } else if (line.rfind("refl ", 0) == 0 && !material.empty()) {
            const size_t type = line.find("-type ");
            if (type != std::string::npos && line.compare(type + 6, 7, "sphere ") != 0) continue;
            maps[material] = line.substr(line.rfind(' ') + 1);
        }
    }
    return maps;
}

struct TextureSource {
    std::string Key;  // "*N" for an embedded picture, else the resolved file path
    std::string Jpeg;
    int32_t Number = 0;
};

class Importer {
public:
    Importer(const std::string& input, const ImportOptions& options) : input_(input), options_(options) {
        const ViewerLimits viewer = GetViewerLimits();
        maxTriangles_ = options.MaxTriangles.value_or(viewer.Triangles);
        maxVertices_ = options.MaxVertices.value_or(viewer.Vertices);
        maxMaterials_ = options.MaxMaterials.value_or(viewer.Materials);
    }

    ImportReport Run(const std::string& output) {
        ImportReport report;
        const aiScene* scene = Read();
        CheckSize(scene);
        const double scale = Scale(scene);
        report.Scale = scale;
        ReadMaterials(scene);
        const std::string folder = platform::ExtractFilePath(output);
        NumberTextures(folder);
        std::string text = Text(scene, scale, report);
        if (text.size() > GetViewerLimits().FileBytes)
            throw ConvertError("The model text would be larger than " + std::to_string(GetViewerLimits().FileBytes) +
                               " bytes, beyond what the viewer loads");
        const bool package = LowerExtension(output) == ".pbd";
        const std::string bytes = package ? PackPBDText(text, options_.Key, 9) : std::move(text);

        InputFiles inputs;
        inputs.Add(input_);
        for (const std::string& file : opened_) inputs.Add(file);
        for (const std::string& file : textureFiles_) inputs.Add(file);
        inputs.RefuseToOverwrite(output);
        for (const TextureSource& texture : textures_) inputs.RefuseToOverwrite(TexturePath(folder, texture));

        // Textures first, so that the model file never names one that is not there; a failure takes back the
        // textures written, which were new files.
        std::vector<std::string> written;
        try {
            for (const TextureSource& texture : textures_) {
                WriteOutputFile(TexturePath(folder, texture), texture.Jpeg);
                written.push_back(TexturePath(folder, texture));
            }
            WriteOutputFile(output, bytes);
        } catch (...) {
            for (const std::string& file : written) ::unlink(file.c_str());
            throw;
        }
        report.Files.push_back(output);
        report.Files.insert(report.Files.end(), written.begin(), written.end());
        report.Materials = materials_.size();
        report.Textures = textures_.size();
        report.Notes = notes_;
        return report;
    }

private:
    static std::string TexturePath(const std::string& folder, const TextureSource& texture) {
        return folder + std::to_string(texture.Number) + ".jpg";
    }

    const aiScene* Read() {
        importer_.SetIOHandler(new RecordingIOSystem(opened_));
        importer_.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
        const aiScene* scene =
            importer_.ReadFile(input_, aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_PreTransformVertices |
                                           aiProcess_ValidateDataStructure);
        if (!scene) throw ConvertError("Cannot import " + input_ + ": " + importer_.GetErrorString());
        for (const std::string& file : opened_) {
            if (LowerExtension(file) != ".mtl") continue;
            const auto maps =
                SphereMaps(ReadWholeFile(file, uint64_t(1) << 30, "the material file " + file + " is too large"));
            sphereMaps_.insert(maps.begin(), maps.end());
        }
        return scene;
    }

    // The loader's limits, checked before anything is written, with its own words.
    void CheckSize(const aiScene* scene) {
        size_t triangles = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) triangles += Triangles(scene->mMeshes[m]);
        if (triangles > maxTriangles_)
            throw ConvertError("The model has more than " + std::to_string(maxTriangles_) +
                               " triangles; larger models are not supported");
        if (triangles == 0) notes_.push_back("the source holds no triangles");
    }

    static size_t Triangles(const aiMesh* mesh) {
        size_t count = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) count += mesh->mFaces[f].mNumIndices == 3;
        return count;
    }

    aiVector3D Position(const aiMesh* mesh, unsigned index) const {
        const aiVector3D& p = mesh->mVertices[index];
        // Export turned a Z-up format's model a quarter about X; this turns it back.
        return zUp_ ? aiVector3D(p.x, p.z, -p.y) : p;
    }

    double Scale(const aiScene* scene) {
        double largest = 0;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3) continue;
                for (unsigned k = 0; k < 3; ++k) {
                    const aiVector3D p = Position(mesh, face.mIndices[k]);
                    for (const double c : {double(p.x), double(p.y), double(p.z)}) {
                        if (!std::isfinite(c))
                            throw ConvertError("Cannot import " + input_ + ": a coordinate is not a number");
                        largest = std::max(largest, std::fabs(c));
                    }
                }
            }
        }
        const double scale = options_.Scale ? *options_.Scale : largest > 0 ? kDefaultLargestCoordinate / largest : 1.0;
        if (std::llround(largest * scale) > INT32_MAX)
            throw ConvertError("With the scale " + std::to_string(scale) + " the largest coordinate, " +
                               std::to_string(largest) + ", would not fit in a 32-bit integer");
        return scale;
    }

    void ReadMaterials(const aiScene* scene) {
        const ViewerLimits limits = GetViewerLimits();
        materialOf_.assign(scene->mNumMaterials, -1);
        std::vector<bool> used(scene->mNumMaterials);
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            if (scene->mMeshes[m]->mMaterialIndex < used.size() && Triangles(scene->mMeshes[m]) > 0)
                used[scene->mMeshes[m]->mMaterialIndex] = true;
        for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
            // Materials no triangle uses (Assimp's default material, say) are left out.
            if (!used[i]) continue;
            if (materials_.size() >= maxMaterials_)
                throw ConvertError("The model has more than " + std::to_string(maxMaterials_) +
                                   " materials; larger models are not supported");
            materialOf_[i] = static_cast<int>(materials_.size());
            materials_.push_back(ReadMaterial(scene, *scene->mMaterials[i]));
            if (materials_.back().Texture >= 0 && materials_.size() > size_t(limits.TextureSlots)) {
                notes_.push_back("material " + materials_.back().Name + " is beyond texture slot " +
                                 std::to_string(limits.TextureSlots - 1) + " and is drawn without its texture");
            }
        }
    }

    Material ReadMaterial(const aiScene* scene, const aiMaterial& source) {
        Material m;
        aiString name;
        m.Name = source.Get(AI_MATKEY_NAME, name) == AI_SUCCESS ? std::string(name.C_Str()) : std::string();
        aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f), ambient, specular(0, 0, 0, 1), emissive(0, 0, 0, 1);
        if (source.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != AI_SUCCESS) source.Get(AI_MATKEY_BASE_COLOR, diffuse);
        // Without an ambient colour the material's own colour stands for it, as most tools light it.
        if (source.Get(AI_MATKEY_COLOR_AMBIENT, ambient) != AI_SUCCESS) ambient = diffuse;
        source.Get(AI_MATKEY_COLOR_SPECULAR, specular);
        source.Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
        const float rgbA[3] = {ambient.r, ambient.g, ambient.b}, rgbD[3] = {diffuse.r, diffuse.g, diffuse.b},
                    rgbS[3] = {specular.r, specular.g, specular.b};
        for (int c = 0; c < 3; ++c) {
            m.Ambient[c] = ColourNumber(rgbA[c]);
            m.Diffuse[c] = ColourNumber(rgbD[c]);
            m.Specular[c] = ColourNumber(rgbS[c]);
        }
        // The viewer's emission is grey: the mean of the three, times glTF's strength when there is one.
        float strength = 1.0f;
        source.Get(AI_MATKEY_EMISSIVE_INTENSITY, strength);
        const float emission = (emissive.r + emissive.g + emissive.b) / 3.0f * strength;
        m.Emission = static_cast<int>(std::lround(std::clamp(emission, 0.0f, 1.0f) * 255.0f)) - 40;

        float opacity = 1.0f;
        source.Get(AI_MATKEY_OPACITY, opacity);
        aiString alphaMode;
        if (source.Get(AI_MATKEY_GLTF_ALPHAMODE, alphaMode) == AI_SUCCESS) {
            const std::string mode = alphaMode.C_Str();
            // glTF's opaque materials ignore their alpha; a cut-out has no equivalent and stays opaque.
            if (mode == "MASK") notes_.push_back("material " + m.Name + ": alpha cut-out (MASK) is drawn opaque");
            if (mode != "BLEND") opacity = 1.0f;
        }
        m.Opacity = 255 - ColourNumber(opacity);

        float shininess = 0;
        source.Get(AI_MATKEY_SHININESS, shininess);
        // OpenGL takes 0 to 128; a larger exponent would be refused and leave the previous material's.
        m.Shininess = static_cast<int>(std::lround(std::clamp(shininess, 0.0f, 128.0f)));
        int twoSided = 0;
        if (source.Get(AI_MATKEY_TWOSIDED, twoSided) == AI_SUCCESS) m.TwoSided = twoSided != 0;

        aiString path;
        const bool diffuseTexture = source.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS ||
                                    source.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS;
        aiString reflection;
        const auto sphereMap = sphereMaps_.find(m.Name);
        if (sphereMap != sphereMaps_.end()) reflection = aiString(sphereMap->second);
        if (sphereMap != sphereMaps_.end() ||
            source.GetTexture(aiTextureType_REFLECTION, 0, &reflection) == AI_SUCCESS) {
            // A sphere reflection map: the viewer generates sphere-mapped coordinates for see-through materials.
            m.SphereMap = 1;
            if (!diffuseTexture) path = reflection;
        }
        if (diffuseTexture || m.SphereMap) m.Texture = Texture(scene, path.C_Str(), m.Name);
        return m;
    }

    // The index of the texture in textures_, or -1 when it cannot be used (noted).
    int Texture(const aiScene* scene, const std::string& path, const std::string& material) {
        std::string key = path;
        std::string bytes;
        try {
            if (const aiTexture* embedded = scene->GetEmbeddedTexture(path.c_str())) {
                key = "embedded " + path;
                if (const int known = Known(key); known != kUnknown) return known;
                if (embedded->mHeight == 0) {
                    bytes = JpegForViewer(
                        std::string_view(reinterpret_cast<const char*>(embedded->pcData), embedded->mWidth), path);
                } else {
                    RgbPicture picture;
                    picture.Width = static_cast<int>(embedded->mWidth);
                    picture.Height = static_cast<int>(embedded->mHeight);
                    picture.Rgb.reserve(size_t(embedded->mWidth) * embedded->mHeight * 3);
                    for (size_t i = 0; i < size_t(embedded->mWidth) * embedded->mHeight; ++i) {
                        const aiTexel& t = embedded->pcData[i];
                        picture.Rgb.insert(picture.Rgb.end(), {t.r, t.g, t.b});
                    }
                    bytes = EncodeJpeg(picture, 95);
                }
            } else {
                // Relative to the source file; written with backslashes by some tools.
                std::string file = path;
                std::replace(file.begin(), file.end(), '\\', '/');
                if (file.empty() || file[0] != '/') file = platform::ExtractFilePath(input_) + file;
                key = file;
                if (const int known = Known(key); known != kUnknown) return known;
                const std::string picture =
                    ReadWholeFile(file, uint64_t(512) << 20, "the texture file " + file + " is too large");
                textureFiles_.push_back(file);
                bytes = JpegForViewer(picture, file);
            }
        } catch (const ConvertError& error) {
            notes_.push_back("material " + material + " is left without its texture: " + error.what());
            known_[key] = -1;
            return -1;
        }
        TextureSource texture;
        texture.Key = key;
        texture.Jpeg = std::move(bytes);
        textures_.push_back(std::move(texture));
        known_[key] = static_cast<int>(textures_.size()) - 1;
        return known_[key];
    }

    static constexpr int kUnknown = -2;
    int Known(const std::string& key) const {
        const auto found = known_.find(key);
        return found == known_.end() ? kUnknown : found->second;
    }

    // A material without a texture gets a white one: the viewer modulates every material by the picture in
    // its slot, and a slot with no file is drawn grey.
    void AddWhiteTexture() {
        for (Material& m : materials_) {
            if (m.Texture >= 0) continue;
            if (white_ < 0) {
                RgbPicture picture;
                picture.Width = picture.Height = 1;
                picture.Rgb = {255, 255, 255};
                TextureSource texture;
                texture.Key = "white";
                texture.Jpeg = EncodeJpeg(picture, 100);
                textures_.push_back(std::move(texture));
                white_ = static_cast<int>(textures_.size()) - 1;
            }
            m.Texture = white_;
        }
    }

    // Numbers from 1 on whose files are not there yet, so that the textures of other models in the folder
    // stay as they are.
    void NumberTextures(const std::string& folder) {
        AddWhiteTexture();
        int32_t next = 1;
        for (TextureSource& texture : textures_) {
            struct stat info {};
            while (::lstat((folder + std::to_string(next) + ".jpg").c_str(), &info) == 0) ++next;
            texture.Number = next++;
        }
    }

    std::string Text(const aiScene* scene, double scale, ImportReport& report) {
        // Vertices shared by their quantised position; triangles written as they come.
        std::unordered_map<Quantised, uint32_t, QuantisedHash> index;
        std::vector<Quantised> vertices;
        std::string triangles;
        size_t triangleCount = 0;
        auto vertexOf = [&](const aiVector3D& p) -> uint32_t {
            // The viewer mirrors X when it draws; the file holds it mirrored back.
            const Quantised q = {static_cast<int32_t>(std::llround(-double(p.x) * scale)),
                                 static_cast<int32_t>(std::llround(double(p.y) * scale)),
                                 static_cast<int32_t>(std::llround(double(p.z) * scale))};
            const auto [entry, added] = index.try_emplace(q, static_cast<uint32_t>(vertices.size()));
            if (added) {
                if (vertices.size() >= maxVertices_)
                    throw ConvertError("The model has more than " + std::to_string(maxVertices_) +
                                       " vertices; larger models are not supported");
                vertices.push_back(q);
            }
            return entry->second;
        };

        bool droppedUv = false;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            const int material = mesh->mMaterialIndex < materialOf_.size() ? materialOf_[mesh->mMaterialIndex] : -1;
            if (material < 0) continue;
            const aiVector3D* uv = mesh->mTextureCoords[0];
            droppedUv |= mesh->mTextureCoords[1] != nullptr;
            for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
                const aiFace& face = mesh->mFaces[f];
                if (face.mNumIndices != 3) continue;
                // The viewer's normal is that of the clockwise order; the source's front is counter-clockwise.
                const unsigned corners[3] = {face.mIndices[0], face.mIndices[2], face.mIndices[1]};
                uint32_t v[3];
                for (int k = 0; k < 3; ++k) v[k] = vertexOf(Position(mesh, corners[k]));
                AppendNumber(triangles, material);
                for (uint32_t vertex : v) AppendNumber(triangles, vertex);
                if (uv) {
                    AppendNumber(triangles, -9);  // texture coordinates, no kind value
                    for (unsigned corner : corners) {
                        AppendReal(triangles, uv[corner].x);
                        // The parser negates v as it stores it; what is drawn is the source's v.
                        AppendReal(triangles, -uv[corner].y);
                    }
                } else {
                    AppendNumber(triangles, -1);  // no texture coordinates
                }
                triangles += '\n';
                ++triangleCount;
            }
        }
        if (droppedUv) notes_.push_back("only the first set of texture coordinates is kept");

        std::string text = "// Made by vorlan-model import from " + CommentText(platform::ExtractFileName(input_)) +
                           "\n// " + std::to_string(triangleCount) + " triangles, " + std::to_string(vertices.size()) +
                           " vertices, " + std::to_string(materials_.size()) + " materials; " +
                           CommentText(std::to_string(scale)) + " units a source unit\n";
        text +=
            "// material line: number; texture; ambient b;g;r; diffuse b;g;r; specular b;g;r; opacity; emission; "
            "shininess; 0; 0; two-sided; 0;0;0; sphere map; 0;0;\n";
        for (size_t i = 0; i < materials_.size(); ++i) {
            const Material& m = materials_[i];
            text += "MATERIAL1: ";
            AppendNumber(text, static_cast<int64_t>(i));
            AppendNumber(text, m.Texture >= 0 ? textures_[static_cast<size_t>(m.Texture)].Number : -1);
            for (const int* colour : {m.Ambient, m.Diffuse, m.Specular})
                for (int c = 2; c >= 0; --c) AppendNumber(text, colour[c]);
            for (int number : {m.Opacity, m.Emission, m.Shininess, 0, 0, m.TwoSided, 0, 0, 0, m.SphereMap, 0, 0})
                AppendNumber(text, number);
            if (!m.Name.empty()) text += "  // " + CommentText(m.Name);
            text += '\n';
        }
        AppendNumber(text, static_cast<int64_t>(vertices.size()));
        text += "  // vertices\n";
        for (const auto& q : vertices) {
            for (int32_t c : q) AppendNumber(text, c);
            text += '\n';
        }
        text += "-1;-1;-1;  // triangles: material; corners; kind -9 with texture coordinates, -1 without\n";
        text += triangles;
        report.Triangles = triangleCount;
        report.Vertices = vertices.size();
        return text;
    }

    std::string input_;
    ImportOptions options_;
    size_t maxTriangles_, maxVertices_, maxMaterials_;
    Assimp::Importer importer_;
    std::vector<std::string> opened_;        // files Assimp opened
    std::vector<std::string> textureFiles_;  // texture files read
    bool zUp_ = ZUpFormat(input_);
    std::vector<int> materialOf_;  // scene material -> model material, -1 when unused
    std::vector<Material> materials_;
    std::vector<TextureSource> textures_;
    std::map<std::string, int> known_;               // texture key -> index, -1 when it could not be used
    std::map<std::string, std::string> sphereMaps_;  // OBJ material name -> its sphere map's file
    int white_ = -1;
    std::vector<std::string> notes_;
};

}  // namespace

ImportReport ImportModel(const std::string& input, const std::string& output, const ImportOptions& options) {
    return Importer(input, options).Run(output);
}

}  // namespace vorlan::convert
