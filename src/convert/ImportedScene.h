// What the third-party importer made of a source file, as plain data: the child process that runs the importer
// fills it and sends it over a pipe; the parent, which alone writes files, turns it into a model file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::convert {

// A material as the importer read it: raw values, each with whether the source had it.
struct ImportedMaterial {
    std::string Name;
    bool Default = false;  // the importer's stand-in for a source without materials
    bool HasDiffuse = false, HasBaseColour = false, HasAmbient = false;
    float Diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float BaseColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float Ambient[4] = {0, 0, 0, 1};
    float Specular[4] = {0, 0, 0, 1};
    float Emissive[4] = {0, 0, 0, 1};
    float EmissiveStrength = 1;
    float Opacity = 1;
    std::string AlphaMode;  // glTF's alphaMode; "" for other formats
    float Shininess = 0;
    int32_t TwoSided = -1;  // -1 when the source does not say
    // The diffuse (or base colour) texture, and a reflection map, each "" when there is none. A texture held in
    // the source has its index in ImportedScene::Textures, else -1 and the path as the source wrote it.
    std::string DiffuseTexture, ReflectionTexture;
    bool HasDiffuseTexture = false, HasReflection = false;
    int32_t DiffuseEmbedded = -1, ReflectionEmbedded = -1;
};

struct ImportedMesh {
    uint32_t Material = 0;
    std::vector<float> Positions;   // x, y, z of each vertex, node transforms applied
    std::vector<float> TexCoords;   // u, v of each vertex; empty without texture coordinates
    std::vector<uint32_t> Corners;  // three vertex indices a triangle
    bool MoreTexCoordSets = false;  // sets beyond the first were dropped
    bool SmoothNormals = false;     // the source's normals vary over some triangle
};

// A picture held in the source: compressed file bytes (Height 0) or Width x Height RGB texels.
struct ImportedTexture {
    uint32_t Width = 0, Height = 0;
    std::string Bytes;
};

struct ImportedScene {
    std::vector<ImportedMaterial> Materials;
    std::vector<ImportedMesh> Meshes;
    std::vector<ImportedTexture> Textures;
    std::vector<std::string> Opened;      // every file the importer read (the input first)
    std::vector<std::string> Refused;     // what it asked for and was not given, one sentence each
    std::vector<std::string> SphereMaps;  // OBJ material name, its sphere map's file, in pairs
    bool Gltf = false;                    // colour factors are linear
};

// The compact form sent over the pipe. Decoding checks every count against the bytes left, so a damaged or
// hostile message raises ConvertError and never allocates more than the message holds.
std::string EncodeScene(const ImportedScene& scene);
ImportedScene DecodeScene(std::string_view bytes);

}  // namespace vorlan::convert
