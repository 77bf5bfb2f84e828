// The compact form of an imported scene: fixed-width little-endian numbers and counted arrays, in the order of
// the structures' fields.
#include "ImportedScene.h"

#include "ConvertFiles.h"

#include <algorithm>
#include <cstring>

namespace vorlan::convert {

namespace {

// Appends each value to one growing byte string in the machine's own byte order; Reader copies the
// bytes back the same way, so the encoder and the decoder must agree field for field.
class Writer {
public:
    void U32(uint32_t value) { out_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void F32(float value) { out_.append(reinterpret_cast<const char*>(&value), sizeof value); }
    // A size of four bytes, then the bytes themselves, so an empty string costs four bytes.
    void Text(std::string_view text) {
        U32(static_cast<uint32_t>(text.size()));
        out_.append(text);
    }
    // A count, then the elements' raw bytes as one block.
    template <typename T>
    void Array(const std::vector<T>& values) {
        U32(static_cast<uint32_t>(values.size()));
        out_.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
    }
    void Colour(const float c[4]) {
        for (int i = 0; i < 4; ++i) F32(c[i]);
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
};

// Walks the bytes with one cursor, at_, which never passes the end: every read goes through Take,
// so a short message raises ConvertError instead of reading past it.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    uint32_t U32() {
        uint32_t value = 0;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    float F32() {
        float value = 0;
        std::memcpy(&value, Take(sizeof value), sizeof value);
        return value;
    }
    std::string Text() {
        const uint32_t size = U32();
        return std::string(Take(size), size);
    }
    template <typename T>
    std::vector<T> Array() {
        const uint32_t count = U32();
        // Checked with a division before allocating, so count * sizeof(T) cannot overflow, and a
        // count of 4294967295 floats with 8 bytes left fails instead of reserving gigabytes.
        if (count > (bytes_.size() - at_) / sizeof(T)) Fail();
        std::vector<T> values(count);
        // Skips the copy for an empty array, whose data() may be null.
        if (count > 0) std::memcpy(values.data(), Take(count * sizeof(T)), count * sizeof(T));
        return values;
    }
    void Colour(float c[4]) {
        for (int i = 0; i < 4; ++i) c[i] = F32();
    }
    // A count of records at least `least` bytes each, checked against what is left.
    uint32_t Count(size_t least) {
        const uint32_t count = U32();
        // With least 12 and 40 bytes left, at most 3 records pass; callers give a lower bound of
        // each record's encoded size, so a resize never makes more records than the bytes could
        // hold.
        if (count > (bytes_.size() - at_) / least) Fail();
        return count;
    }
    // A number with no bits outside mask.
    uint32_t Flags(uint32_t mask) {
        const uint32_t value = U32();
        if (value & ~mask) Fail();
        return value;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }
    [[noreturn]] static void Fail() { throw ConvertError("the importer's answer is damaged"); }

private:
    const char* Take(size_t size) {
        // A subtraction, which cannot wrap because at_ never exceeds the size.
        if (size > bytes_.size() - at_) Fail();
        const char* at = bytes_.data() + at_;
        at_ += size;
        return at;
    }
    std::string_view bytes_;
    size_t at_ = 0;
};

constexpr uint32_t kSceneMagic = 0x31494d56;  // "VMI1"

}  // namespace

std::string EncodeScene(const ImportedScene& scene) {
    Writer w;
    w.U32(kSceneMagic);
    w.U32(scene.Gltf);
    w.U32(static_cast<uint32_t>(scene.Materials.size()));
    for (const ImportedMaterial& m : scene.Materials) {
        w.Text(m.Name);
        // Six yes-or-no fields in bits 0 to 5, HasDiffuse lowest and Default highest, which
        // DecodeScene reads back with mask 63.
        w.U32(uint32_t(m.HasDiffuse) | uint32_t(m.HasBaseColour) << 1 | uint32_t(m.HasAmbient) << 2 |
              uint32_t(m.HasDiffuseTexture) << 3 | uint32_t(m.HasReflection) << 4 | uint32_t(m.Default) << 5);
        for (const float* c : {m.Diffuse, m.BaseColour, m.Ambient, m.Specular, m.Emissive}) w.Colour(c);
        for (const float f : {m.EmissiveStrength, m.Opacity, m.Shininess}) w.F32(f);
        w.Text(m.AlphaMode);
        // Signed fields: -1 travels as all bits set and decodes back to -1.
        for (const int32_t i : {m.TwoSided, m.DiffuseEmbedded, m.ReflectionEmbedded}) w.U32(static_cast<uint32_t>(i));
        w.Text(m.DiffuseTexture);
        w.Text(m.ReflectionTexture);
    }
    w.U32(static_cast<uint32_t>(scene.Meshes.size()));
    for (const ImportedMesh& mesh : scene.Meshes) {
        w.U32(mesh.Material);
        w.U32(uint32_t(mesh.MoreTexCoordSets) | uint32_t(mesh.SmoothNormals) << 1);
        w.Array(mesh.Positions);
        w.Array(mesh.TexCoords);
        w.Array(mesh.Corners);
    }
    w.U32(static_cast<uint32_t>(scene.Textures.size()));
    for (const ImportedTexture& t : scene.Textures) {
        w.U32(t.Width);
        w.U32(t.Height);
        w.Text(t.Bytes);
    }
    // Each list is a count and then its strings, in the order that DecodeScene repeats.
    for (const auto* list : {&scene.Opened, &scene.Refused, &scene.SphereMaps}) {
        w.U32(static_cast<uint32_t>(list->size()));
        for (const std::string& text : *list) w.Text(text);
    }
    return w.Take();
}

ImportedScene DecodeScene(std::string_view bytes) {
    Reader r(bytes);
    // Fields are read in exactly the order that EncodeScene writes them.
    if (r.U32() != kSceneMagic) Reader::Fail();
    ImportedScene scene;
    // Yes-or-no fields and flags hold no other bits: what decodes is exactly what was sent.
    scene.Gltf = r.Flags(1) != 0;
    // An encoded material takes at least 124 bytes (three counts, flags, five colours, three
    // floats, three numbers), so 100 bounds the count without refusing real data.
    scene.Materials.resize(r.Count(100));
    for (ImportedMaterial& m : scene.Materials) {
        m.Name = r.Text();
        const uint32_t flags = r.Flags(63);
        m.HasDiffuse = flags & 1;
        m.HasBaseColour = flags & 2;
        m.HasAmbient = flags & 4;
        m.HasDiffuseTexture = flags & 8;
        m.HasReflection = flags & 16;
        m.Default = flags & 32;
        for (float* c : {m.Diffuse, m.BaseColour, m.Ambient, m.Specular, m.Emissive}) r.Colour(c);
        m.EmissiveStrength = r.F32();
        m.Opacity = r.F32();
        m.Shininess = r.F32();
        m.AlphaMode = r.Text();
        m.TwoSided = static_cast<int32_t>(r.U32());
        m.DiffuseEmbedded = static_cast<int32_t>(r.U32());
        m.ReflectionEmbedded = static_cast<int32_t>(r.U32());
        m.DiffuseTexture = r.Text();
        m.ReflectionTexture = r.Text();
    }
    // A mesh takes at least 20 bytes: material, flags and three array counts.
    scene.Meshes.resize(r.Count(20));
    for (ImportedMesh& mesh : scene.Meshes) {
        mesh.Material = r.U32();
        const uint32_t flags = r.Flags(3);
        mesh.MoreTexCoordSets = flags & 1;
        mesh.SmoothNormals = flags & 2;
        mesh.Positions = r.Array<float>();
        mesh.TexCoords = r.Array<float>();
        mesh.Corners = r.Array<uint32_t>();
        // For example, 6 position floats make 2 vertices, so the texture coordinates must be 0 or
        // 4 floats and a corner of 2 fails; later indexing into Positions stays in range.
        const size_t vertices = mesh.Positions.size() / 3;
        if (mesh.Positions.size() % 3 || mesh.Corners.size() % 3 ||
            (!mesh.TexCoords.empty() && mesh.TexCoords.size() != vertices * 2) ||
            std::any_of(mesh.Corners.begin(), mesh.Corners.end(), [&](uint32_t c) { return c >= vertices; }))
            Reader::Fail();
    }
    scene.Textures.resize(r.Count(12));
    for (ImportedTexture& t : scene.Textures) {
        t.Width = r.U32();
        t.Height = r.U32();
        t.Bytes = r.Text();
        // Height 0 marks compressed file bytes of any length; otherwise the bytes are exactly
        // Width x Height x 3, multiplied in 64 bits so that 65536 x 65536 does not wrap.
        if (t.Height != 0 && (uint64_t(t.Width) * t.Height * 3 != t.Bytes.size())) Reader::Fail();
    }
    for (auto* list : {&scene.Opened, &scene.Refused, &scene.SphereMaps}) {
        // Four bytes is the smallest string: its size alone.
        list->resize(r.Count(4));
        for (std::string& text : *list) text = r.Text();
    }
    // Trailing bytes fail, and SphereMaps must hold whole name-and-file pairs.
    if (!r.AtEnd() || scene.SphereMaps.size() % 2) Reader::Fail();
    // Checked only now, because materials come before textures in the stream: each embedded index
    // is -1 or a position in Textures.
    for (const ImportedMaterial& m : scene.Materials)
        for (const int32_t index : {m.DiffuseEmbedded, m.ReflectionEmbedded})
            if (index < -1 || index >= static_cast<int64_t>(scene.Textures.size())) Reader::Fail();
    return scene;
}

}  // namespace vorlan::convert
