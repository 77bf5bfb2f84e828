// Assimp reads the source, triangulated and with its node transforms applied; the triangles become BOD text:
// quantised vertices shared by position, one MATERIAL line per material that triangles use, and texture
// coordinates on the triangle lines. Textures become numbered JPEG files beside the output.
#include "ImportModel.h"

#include "BODLines.h"
#include "Colours.h"
#include "ConvertFiles.h"
#include "DrawnModel.h"
#include "ImportIsolation.h"
#include "PBDWriter.h"
#include "Platform.h"
#include "TexturePictures.h"
#include "ImportedScene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <map>
#include <unordered_map>

namespace vorlan::convert {

namespace {

// STL, PLY and 3MF stand models on the XY plane (export turns the drawing so); the rest are +Y up like the
// viewer's drawing space.
bool ZUpFormat(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".stl" || ext == ".ply" || ext == ".3mf";
}

int ColourNumber(float c) { return static_cast<int>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

using Quantised = std::array<int32_t, 3>;
struct QuantisedHash {
    size_t operator()(const Quantised& q) const {
        return static_cast<size_t>((uint64_t(uint32_t(q[0])) * 0x9E3779B97F4A7C15ull) ^
                                   (uint64_t(uint32_t(q[1])) * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(uint32_t(q[2])));
    }
};

struct Material {
    std::string Name;
    int Ambient[3] = {}, Diffuse[3] = {}, Specular[3] = {};  // red, green, blue, 0 to 255
    int Opacity = 0;                                         // the line's number: 255 - 255 * opacity
    int Emission = 0;                                        // the line's number: the emission over the viewer's 40/255
    int Shininess = 0;
    int TwoSided = 0;
    int SphereMap = 0;
    int Texture = -1;  // index into the import's textures
};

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
        scene_ = ReadSceneIsolated(input_, options_.Budget);
        for (const std::string& refused : scene_.Refused) Note("files not read", refused);
        CheckSize();
        const double scale = Scale();
        report.Scale = scale;
        ReadMaterials();
        const std::string folder = platform::ExtractFilePath(output);
        NumberTextures(folder);
        std::string text = Text(scale, report);
        if (text.size() > GetViewerLimits().FileBytes)
            throw ConvertError("The model text would be larger than " + std::to_string(GetViewerLimits().FileBytes) +
                               " bytes, beyond what the viewer loads");
        const bool package = LowerExtension(output) == ".pbd";
        const std::string bytes = package ? PackPBDText(text, options_.Key, 9) : std::move(text);

        InputFiles inputs;
        inputs.Add(input_);
        for (const std::string& file : scene_.Opened) inputs.Add(file);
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
        report.NotKept = notKept_;
        return report;
    }

private:
    static std::string TexturePath(const std::string& folder, const TextureSource& texture) {
        return folder + std::to_string(texture.Number) + ".jpg";
    }

    // A detail for --verbose, under a short name for the one line import prints.
    void Note(const std::string& kind, const std::string& detail) {
        if (std::find(notKept_.begin(), notKept_.end(), kind) == notKept_.end()) notKept_.push_back(kind);
        if (std::find(notes_.begin(), notes_.end(), detail) == notes_.end()) notes_.push_back(detail);
    }

    // The loader's limits, checked before anything is written, with its own words.
    void CheckSize() {
        size_t triangles = 0;
        for (const ImportedMesh& mesh : scene_.Meshes) triangles += mesh.Corners.size() / 3;
        if (triangles > maxTriangles_)
            throw ConvertError("The model has more than " + std::to_string(maxTriangles_) +
                               " triangles; larger models are not supported");
        if (triangles == 0) Note("no triangles", "the source holds no triangles");
        for (const ImportedMesh& mesh : scene_.Meshes) {
            if (!mesh.SmoothNormals) continue;
            Note("smooth normals",
                 "smooth normals: the source's normals vary across triangles; the viewer draws each triangle flat");
            break;
        }
    }

    struct Point {
        double x, y, z;
    };
    Point Position(const ImportedMesh& mesh, uint32_t index) const {
        const float* p = &mesh.Positions[size_t(index) * 3];
        // Export turned a Z-up format's model a quarter about X; this turns it back.
        return zUp_ ? Point{p[0], p[2], -double(p[1])} : Point{p[0], p[1], p[2]};
    }

    double Scale() {
        double largest = 0;
        for (const ImportedMesh& mesh : scene_.Meshes) {
            for (const uint32_t corner : mesh.Corners) {
                const Point p = Position(mesh, corner);
                for (const double c : {p.x, p.y, p.z}) {
                    if (!std::isfinite(c))
                        throw ConvertError("Cannot import " + input_ + ": a coordinate is not a number");
                    largest = std::max(largest, std::fabs(c));
                }
            }
        }
        const double scale = options_.Scale ? *options_.Scale : largest > 0 ? kDefaultLargestCoordinate / largest : 1.0;
        // Checked on the exact product, before any rounding: a rounding of a number beyond 64 bits is undefined.
        if (!(largest * scale + 0.5 < double(INT32_MAX)))
            throw ConvertError("With the scale " + std::to_string(scale) + " the largest coordinate, " +
                               std::to_string(largest) + ", would not fit in a 32-bit integer");
        return scale;
    }

    void ReadMaterials() {
        const ViewerLimits limits = GetViewerLimits();
        materialOf_.assign(scene_.Materials.size(), -1);
        std::vector<bool> used(scene_.Materials.size());
        for (const ImportedMesh& mesh : scene_.Meshes)
            if (mesh.Material < used.size() && !mesh.Corners.empty()) used[mesh.Material] = true;
        size_t blended = 0;
        for (size_t i = 0; i < scene_.Materials.size(); ++i) {
            // Materials no triangle uses (Assimp's default material, say) are left out.
            if (!used[i]) continue;
            if (materials_.size() >= maxMaterials_)
                throw ConvertError("The model has more than " + std::to_string(maxMaterials_) +
                                   " materials; larger models are not supported");
            materialOf_[i] = static_cast<int>(materials_.size());
            materials_.push_back(ReadMaterial(scene_.Materials[i]));
            blended += materials_.back().Opacity != 0;
            if (materials_.back().Texture >= 0 && materials_.size() > size_t(limits.TextureSlots)) {
                Note("textures beyond the texture slots",
                     "material " + materials_.back().Name + " is beyond texture slot " +
                         std::to_string(limits.TextureSlots - 1) + " and is drawn without its texture");
            }
        }
        if (blended > 0)
            Note("blending kind", std::to_string(blended) +
                                      " see-through material(s): the viewer adds see-through triangles onto the "
                                      "picture (its transparency option) instead of blending them by their opacity");
        if (scene_.Gltf && !materials_.empty())
            Note("colours converted",
                 "colours converted from glTF's linear factors to the viewer's display values (sRGB); emission "
                 "is grey, the mean of the three, over the viewer's constant 40/255");
    }

    // A source without materials gets a plain grey that shades: no highlight, a light grey for the lit side
    // and the viewer's own constant emission for the rest.
    static Material PlainGrey(const std::string& name) {
        Material m;
        m.Name = name;
        for (int c = 0; c < 3; ++c) {
            m.Ambient[c] = m.Diffuse[c] = 179;
            m.Specular[c] = 0;
        }
        return m;
    }

    Material ReadMaterial(const ImportedMaterial& source) {
        if (source.Default) return PlainGrey("grey");
        Material m;
        m.Name = source.Name;
        const float* diffuse = source.HasDiffuse ? source.Diffuse : source.BaseColour;
        // Without an ambient colour the material's own colour stands for it, as most tools light it.
        const float* ambient = source.HasAmbient ? source.Ambient : diffuse;
        auto number = [&](float c) { return ColourNumber(scene_.Gltf ? DisplayFromLinear(c) : c); };
        for (int c = 0; c < 3; ++c) {
            m.Ambient[c] = number(ambient[c]);
            m.Diffuse[c] = number(diffuse[c]);
            m.Specular[c] = number(source.Specular[c]);
        }
        // The viewer's emission is grey: the mean of the three, times glTF's strength when there is one. glTF's
        // is glow over the viewer's constant 40/255 (Colours.h); the other formats hold the whole emission.
        const float* e = source.Emissive;
        const float emission = (e[0] + e[1] + e[2]) / 3.0f * source.EmissiveStrength;
        m.Emission = scene_.Gltf ? number(emission) : ColourNumber(emission) - 40;

        float opacity = source.Opacity;
        if (!source.AlphaMode.empty()) {
            // glTF's opaque materials ignore their alpha; a cut-out has no equivalent and stays opaque.
            if (source.AlphaMode == "MASK")
                Note("alpha cut-outs", "material " + m.Name + ": alpha cut-out (MASK) is drawn opaque");
            if (source.AlphaMode != "BLEND") opacity = 1.0f;
        }
        m.Opacity = 255 - ColourNumber(opacity);

        // OpenGL takes 0 to 128; a larger exponent would be refused and leave the previous material's.
        m.Shininess = static_cast<int>(std::lround(std::clamp(source.Shininess, 0.0f, 128.0f)));
        if (source.TwoSided >= 0) m.TwoSided = source.TwoSided;

        std::string path = source.DiffuseTexture;
        int32_t embedded = source.DiffuseEmbedded;
        std::string reflection = source.ReflectionTexture;
        for (size_t i = 0; i + 1 < scene_.SphereMaps.size(); i += 2)
            if (scene_.SphereMaps[i] == m.Name) reflection = scene_.SphereMaps[i + 1];
        if (source.HasReflection || reflection != source.ReflectionTexture) {
            // A sphere reflection map: the viewer generates sphere-mapped coordinates for see-through materials.
            m.SphereMap = 1;
            if (!source.HasDiffuseTexture) {
                path = reflection;
                embedded = reflection == source.ReflectionTexture ? source.ReflectionEmbedded : -1;
            }
        }
        if (source.HasDiffuseTexture || m.SphereMap) m.Texture = Texture(path, embedded, m.Name);
        return m;
    }

    // The index of the texture in textures_, or -1 when it cannot be used (noted).
    int Texture(const std::string& path, int32_t embedded, const std::string& material) {
        std::string key = path;
        std::string bytes;
        bool converted = true;
        try {
            if (embedded >= 0) {
                key = "embedded " + std::to_string(embedded);
                if (const int known = Known(key); known != kUnknown) return known;
                const ImportedTexture& picture = scene_.Textures[static_cast<size_t>(embedded)];
                if (picture.Height == 0) {
                    bytes = JpegForViewer(picture.Bytes, path);
                    converted = bytes != picture.Bytes;
                } else {
                    RgbPicture rgb;
                    rgb.Width = static_cast<int>(picture.Width);
                    rgb.Height = static_cast<int>(picture.Height);
                    rgb.Rgb.assign(picture.Bytes.begin(), picture.Bytes.end());
                    bytes = EncodeJpeg(rgb, 95);
                }
            } else {
                // Relative to the source file; written with backslashes by some tools.
                std::string file = path;
                std::replace(file.begin(), file.end(), '\\', '/');
                if (file.empty() || file[0] != '/') file = platform::ExtractFilePath(input_) + file;
                key = file;
                if (const int known = Known(key); known != kUnknown) return known;
                // Only a regular file inside the source's folder, links resolved, is read.
                std::string why;
                const std::string real = ConfinedPath(file, SourceFolder(input_), why);
                if (!why.empty()) {
                    Note("files not read", "material " + material + " is left without its texture: " + why);
                    known_[key] = -1;
                    return -1;
                }
                const std::string picture = ReadWholeFile(real.empty() ? file : real, uint64_t(512) << 20,
                                                          "the texture file " + file + " is too large");
                textureFiles_.push_back(real);
                bytes = JpegForViewer(picture, file);
                converted = bytes != picture;
            }
        } catch (const ConvertError& error) {
            Note("textures", "material " + material + " is left without its texture: " + error.what());
            known_[key] = -1;
            return -1;
        }
        if (converted) Note("textures converted", "the texture " + path + " is converted to a JPEG the viewer reads");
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

    std::string Text(double scale, ImportReport& report) {
        // Vertices shared by their quantised position; triangles written as they come.
        std::unordered_map<Quantised, uint32_t, QuantisedHash> index;
        std::vector<Quantised> vertices;
        std::string triangles;
        size_t triangleCount = 0;
        auto vertexOf = [&](const Point& p) -> uint32_t {
            // The viewer mirrors X when it draws; the file holds it mirrored back.
            const Quantised q = {static_cast<int32_t>(std::llround(-p.x * scale)),
                                 static_cast<int32_t>(std::llround(p.y * scale)),
                                 static_cast<int32_t>(std::llround(p.z * scale))};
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
        for (const ImportedMesh& mesh : scene_.Meshes) {
            const int material = mesh.Material < materialOf_.size() ? materialOf_[mesh.Material] : -1;
            if (material < 0) continue;
            const bool uv = !mesh.TexCoords.empty();
            droppedUv |= mesh.MoreTexCoordSets;
            for (size_t f = 0; f + 2 < mesh.Corners.size(); f += 3) {
                // The viewer's normal is that of the clockwise order; the source's front is counter-clockwise.
                const uint32_t corners[3] = {mesh.Corners[f], mesh.Corners[f + 2], mesh.Corners[f + 1]};
                uint32_t v[3];
                for (int k = 0; k < 3; ++k) v[k] = vertexOf(Position(mesh, corners[k]));
                bodtext::Integer(triangles, material);
                for (uint32_t vertex : v) bodtext::Integer(triangles, vertex);
                if (uv) {
                    bodtext::Integer(triangles, -9);  // texture coordinates, no kind value
                    for (uint32_t corner : corners) {
                        bodtext::Real(triangles, mesh.TexCoords[size_t(corner) * 2]);
                        // The parser negates v as it stores it; what is drawn is the source's v.
                        bodtext::Real(triangles, -mesh.TexCoords[size_t(corner) * 2 + 1]);
                    }
                } else {
                    bodtext::Integer(triangles, -1);  // no texture coordinates
                }
                triangles += '\n';
                ++triangleCount;
            }
        }
        if (droppedUv) Note("texture coordinate sets", "only the first set of texture coordinates is kept");

        std::string text = "// Made by vorlan-model import from " +
                           bodtext::CommentText(platform::ExtractFileName(input_)) + "\n// " +
                           std::to_string(triangleCount) + " triangles, " + std::to_string(vertices.size()) +
                           " vertices, " + std::to_string(materials_.size()) + " materials; " +
                           bodtext::CommentText(std::to_string(scale)) + " units a source unit\n";
        text +=
            "// material line: number; texture; ambient b;g;r; diffuse b;g;r; specular b;g;r; opacity; emission; "
            "shininess; 0; 0; two-sided; 0;0;0; sphere map; 0;0;\n";
        for (size_t i = 0; i < materials_.size(); ++i) {
            const Material& m = materials_[i];
            bodtext::MaterialLine line;
            line.Number = static_cast<int32_t>(i);
            line.Texture = m.Texture >= 0 ? textures_[static_cast<size_t>(m.Texture)].Number : -1;
            std::copy(std::begin(m.Ambient), std::end(m.Ambient), line.Ambient);
            std::copy(std::begin(m.Diffuse), std::end(m.Diffuse), line.Diffuse);
            std::copy(std::begin(m.Specular), std::end(m.Specular), line.Specular);
            line.Opacity = m.Opacity;
            line.Emission = m.Emission;
            line.Shininess = m.Shininess;
            line.TwoSided = m.TwoSided;
            line.SphereMap = m.SphereMap;
            bodtext::Material(text, line);
            if (!m.Name.empty()) text += "  // " + bodtext::CommentText(m.Name);
            text += '\n';
        }
        bodtext::Integer(text, static_cast<int64_t>(vertices.size()));
        text += "  // vertices\n";
        for (const auto& q : vertices) {
            for (int32_t c : q) bodtext::Integer(text, c);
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
    ImportedScene scene_;
    std::vector<std::string> textureFiles_;  // texture files read
    bool zUp_ = ZUpFormat(input_);
    std::vector<int> materialOf_;  // scene material -> model material, -1 when unused
    std::vector<Material> materials_;
    std::vector<TextureSource> textures_;
    std::map<std::string, int> known_;  // texture key -> index, -1 when it could not be used
    int white_ = -1;
    std::vector<std::string> notes_, notKept_;
};

}  // namespace

ImportReport ImportModel(const std::string& input, const std::string& output, const ImportOptions& options) {
    return Importer(input, options).Run(output);
}

}  // namespace vorlan::convert
