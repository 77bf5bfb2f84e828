// The one place where the converter meets the model library: loading a model file into a store without GL,
// turning the store into the model as drawn, and reading a text line by line for check. Only the store's
// records and the parser's entry points are used here.
#include "ConvertFiles.h"
#include "DrawnModel.h"
#include "ModelLines.h"

#include "BODLoader.h"
#include "DrawingRules.h"
#include "Platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <unordered_map>

namespace vorlan::convert {

namespace {

// The grey material of a triangle whose Material value names no material, as the display list compiles it.
void SetFallback(DrawnMaterial& m) {
    for (int i = 0; i < 3; ++i) {
        m.Ambient[i] = m.Diffuse[i] = m.Specular[i] = kFallbackGrey;
        m.Emission[i] = 0.0f;
    }
    m.Ambient[3] = m.Diffuse[3] = m.Specular[3] = m.Emission[3] = 1.0f;
    m.Shininess = kFallbackShininess;
    m.Opacity = 1.0;
    m.Fallback = true;
}

void SetFromRecord(DrawnMaterial& m, const MaterialInfo& record) {
    std::copy(std::begin(record.Ambient), std::end(record.Ambient), m.Ambient);
    std::copy(std::begin(record.Diffuse), std::end(record.Diffuse), m.Diffuse);
    std::copy(std::begin(record.Specular), std::end(record.Specular), m.Specular);
    std::copy(std::begin(record.Emission), std::end(record.Emission), m.Emission);
    m.Shininess = record.Shininess;
    m.Opacity = record.Alpha;
    m.TwoSided = record.TwoSided == 1;
    // Generation is switched on only in the transparent pass.
    m.SphereMapped = record.SphereMap != 0 && record.Alpha != 1.0;
}

// Texture files as the loader reads them: a missing file is the grey picture, anything else present must
// decode. Each file is read once however many slots take it.
class TextureReader {
public:
    // The index of the texture in model.Textures, or -1 for a missing file.
    int Read(DrawnModel& model, const std::string& fileName, int32_t number) {
        auto found = known_.find(fileName);
        if (found != known_.end()) return found->second;
        int index = -1;
        struct stat info {};
        if (lstat(fileName.c_str(), &info) == 0) {
            DrawnTexture texture;
            texture.Number = number;
            texture.FileName = fileName;
            texture.Jpeg = ReadTextureFile(fileName);
            CheckViewerTexture(texture.Jpeg, fileName, texture.Width, texture.Height);
            model.Textures.push_back(std::move(texture));
            model.ReadFiles.push_back(fileName);
            index = static_cast<int>(model.Textures.size()) - 1;
        }
        known_.emplace(fileName, index);
        return index;
    }

private:
    std::unordered_map<std::string, int> known_;
};

// The store as drawn: positions scaled and mirrored, one look per Material value, the slots' textures.
void DrawStore(const ModelStore& store, bool loadTextures, DrawnModel& model) {
    model.Extent = std::max<int32_t>(store.ModelExtent, 1);
    const float scale = static_cast<float>(7.0 / model.Extent);

    // What each texture slot holds after a load: the materials' textures in file order, then the texture
    // numbers that triangles name. -1: the slot never had a texture loaded.
    std::vector<int32_t> slotFile(kTextureSlotCount, -1);
    TextureReader textures;
    std::vector<int> slotTexture(kTextureSlotCount, -1);
    if (loadTextures) {
        auto load = [&](int32_t slot, int32_t number) {
            if (slot < 0 || slot >= kTextureSlotCount) return;
            slotFile[slot] = number;
            slotTexture[slot] = textures.Read(model, store.TextureFolder + std::to_string(number) + ".jpg", number);
        };
        for (const MaterialInfo& m : store.Materials) load(m.Number, m.TextureNumber);
        for (int32_t number : store.TextureIds) load(number, number);
    }

    const size_t faceCount = std::min<size_t>(static_cast<size_t>(std::max(store.FaceCount, 0)), store.Faces.size());
    model.Positions.reserve(faceCount * 9);
    model.Normals.reserve(faceCount * 3);
    model.TexCoords.reserve(faceCount * 6);
    model.MaterialOf.reserve(faceCount);
    std::map<int32_t, uint32_t> looks;
    for (size_t i = 0; i < faceCount; ++i) {
        const FaceInfo& face = store.Faces[i];
        auto look = looks.find(face.Material);
        if (look == looks.end()) {
            DrawnMaterial m;
            m.MaterialValue = face.Material;
            const bool inRange = face.Material >= 0 && static_cast<size_t>(face.Material) < store.Materials.size();
            if (inRange) {
                SetFromRecord(m, store.Materials[static_cast<size_t>(face.Material)]);
                m.Name = "material" + std::to_string(face.Material);
            } else {
                SetFallback(m);
                m.Name = "fallback" + std::to_string(face.Material);
            }
            if (face.Material >= 0 && face.Material < kTextureSlotCount && slotFile[face.Material] >= 0) {
                m.TextureNumber = slotFile[face.Material];
                m.Texture = slotTexture[face.Material];
                m.TextureMissing = m.Texture < 0;
            }
            model.Materials.push_back(m);
            look = looks.emplace(face.Material, static_cast<uint32_t>(model.Materials.size() - 1)).first;
        }
        model.MaterialOf.push_back(look->second);
        for (int corner = 0; corner < 3; ++corner) {
            const PointInfo& p = store.Vertices[static_cast<size_t>(face.Vertex[corner])];
            // As the display list rounds them: the exact product, rounded once.
            model.Positions.push_back(DrawnCoordinate(-static_cast<int64_t>(p.X), scale));
            model.Positions.push_back(DrawnCoordinate(p.Y, scale));
            model.Positions.push_back(DrawnCoordinate(p.Z, scale));
            model.TexCoords.push_back(face.UV[2 * static_cast<size_t>(corner)]);
            model.TexCoords.push_back(face.UV[2 * static_cast<size_t>(corner) + 1]);
        }
        model.Normals.insert(model.Normals.end(), std::begin(face.Normal), std::end(face.Normal));
    }
}

}  // namespace

bool LoadDrawnModel(const std::string& fileName, const std::string& textureFolder, DrawnModel& model) {
    model = DrawnModel();
    ModelFile file;
    // Textures are read below, once per slot as the list binds them, and kept as the file's bytes.
    file.Store.Parser.TextureLoader = [](const std::string&, int32_t) {};
    if (ReadModelFile(file, fileName, textureFolder) != ReadOutcome::Read) return false;
    model.ReadFiles.push_back(fileName);
    DrawStore(file.Store, true, model);
    return true;
}

DrawnModel BuiltInDrawnModel() {
    ModelStore store;
    FillDefaultModel(store);
    DrawnModel model;
    model.BuiltIn = true;
    // The built-in model is drawn before any texture has been loaded.
    DrawStore(store, false, model);
    return model;
}

ViewerLimits GetViewerLimits() {
    return {kMaxVertices,      kMaxFaces,       kMaxMaterials,    kMaxModelFileBytes,
            kTextureSlotCount, kMaxTextureSide, kMaxTexturePixels};
}

void CheckViewerTexture(std::string_view jpeg, const std::string& fileName, int& width, int& height) {
    const TexturePicture picture = DecodeTexturePicture(jpeg, fileName);
    width = picture.Width;
    height = picture.Height;
}

void CheckTextureFile(const std::string& fileName) {
    int width = 0, height = 0;
    CheckViewerTexture(ReadTextureFile(fileName), fileName, width, height);
}

bool UnpackPackageFile(const std::string& fileName, std::string& text) { return UnpackPBD(fileName, text); }

bool IsPackageName(const std::string& fileName) { return IsPackageFileName(fileName); }

// ---------------------------------------------------------------------------------------------------------

struct ModelLineReader::State {
    ModelStore store;
};

ModelLineReader::ModelLineReader() : state_(std::make_unique<State>()) { ResetModel(state_->store); }

ModelLineReader::~ModelLineReader() = default;

bool ModelLineReader::Ended() const { return state_->store.Parser.EndState >= 2; }

size_t ModelLineReader::MaterialCount() const { return state_->store.Materials.size(); }

bool ModelLineReader::HoldsContent(std::string_view line) {
    std::string normalized(line);
    NormalizeBODLine(normalized);
    return !normalized.empty();
}

LineResult ModelLineReader::Read(std::string_view line) {
    ModelStore& store = state_->store;
    LineResult result;

    // The parser's own order of cases, decided on the normalised line and the sections open before it.
    std::string normalized(line);
    NormalizeBODLine(normalized);
    const size_t semicolon = normalized.find(';');
    if (semicolon == std::string::npos) {
        result.Kind = normalized.empty() ? LineKind::Empty : LineKind::Text;
        return result;
    }
    if (store.Parser.TriangleSection == 1 && semicolon >= 3 && normalized.compare(semicolon - 3, 3, "-99") == 0)
        result.Kind = LineKind::EndMarker;
    else if (normalized.find("MATERIAL") != std::string::npos)
        result.Kind = LineKind::Material;
    else if (semicolon + 1 == normalized.size())
        result.Kind = LineKind::Header;
    else if (normalized == "-1;-1;-1;")
        result.Kind = LineKind::VertexEnd;
    else if (store.Parser.VertexSection == 1)
        result.Kind = LineKind::Vertex;
    else if (store.Parser.TriangleSection == 1)
        result.Kind = LineKind::Triangle;
    else
        result.Kind = LineKind::Outside;

    const size_t materials = store.Materials.size(), faces = store.Faces.size();
    try {
        ParseBODLine(store, line);
    } catch (const ModelDataError& error) {
        result.Error = error.what();
        result.LimitError = std::strstr(error.what(), "larger models are not supported") != nullptr;
    } catch (const ModelError& error) {
        result.Error = error.what();
    }
    if (store.Materials.size() > materials) {
        result.Number = store.Materials.back().Number;
        result.TextureNumber = store.Materials.back().TextureNumber;
    }
    if (store.Faces.size() > faces && result.Error.empty()) {
        const FaceInfo& face = store.Faces.back();
        result.TriangleMaterial = face.Material;
        result.NamesTexture = static_cast<int64_t>(face.Material) >= static_cast<int64_t>(materials);
        result.Degenerate = face.Normal[0] == 0.0f && face.Normal[1] == 0.0f && face.Normal[2] == 0.0f;
    }
    return result;
}

}  // namespace vorlan::convert
