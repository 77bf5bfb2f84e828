// Compiles the model store into a display list: an opaque pass, then an additive transparent pass.

#include "LoadedModel.h"
#include "DrawingRules.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace vorlan {

namespace {

// Drawn for a triangle whose Material names no material.
constexpr GLfloat kFallbackColour[4] = {kFallbackGrey, kFallbackGrey, kFallbackGrey, 1.0f};
constexpr GLfloat kFallbackEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The current colour of every material; it takes over ambient and diffuse when GL_COLOR_MATERIAL is on.
constexpr GLfloat kMaterialGrey = 0.8f;

// No material index: the first triangle drawn always compiles material state.
constexpr int64_t kNoMaterial = std::numeric_limits<int64_t>::min();

// Where the triangles of a run go: into a display list being compiled, or straight to GL from arrays. The
// walk over the store, and every state change between the triangles, is the same for both.
class ListTriangles {
public:
    // The drawn position of every vertex: a list is compiled once, so each is worked out once.
    explicit ListTriangles(const std::array<GLfloat, 3>* drawn) : drawn_(drawn) {}
    void begin() { glBegin(GL_TRIANGLES); }
    void triangle(const FaceInfo& face) {
        glNormal3fv(face.Normal);
        for (size_t corner = 0; corner < 3; ++corner) {
            glTexCoord2f(face.UV[2 * corner], face.UV[2 * corner + 1]);
            glVertex3fv(drawn_[static_cast<size_t>(face.Vertex[corner])].data());
        }
    }
    void end() { glEnd(); }

private:
    const std::array<GLfloat, 3>* drawn_;
};

// The corners of a run in a staging array of fixed size, drawn with glDrawArrays when the run ends or the
// array is full: what is held is the store and this constant, never a copy of the model, not even of its
// vertices' drawn positions (each corner's is worked out as it is staged: 46 MiB less for 4 million vertices).
class ArrayTriangles {
public:
    // GL_T2F_N3F_V3F: texture coordinates, normal, position.
    static constexpr size_t kFloatsPerCorner = 8;
    static constexpr size_t kTrianglesPerDraw = 4096;
    static constexpr size_t kTrianglesPerFlush = 65536;

    ArrayTriangles(const ModelStore& store, std::vector<GLfloat>& staging)
        : vertices_(store.Vertices.data()),
          scale_(DrawingScale(store.ModelExtent)),
          staging_(staging) {
        staging_.resize(kTrianglesPerDraw * 3 * kFloatsPerCorner);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, staging_.data());
    }
    ~ArrayTriangles() {
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    ArrayTriangles(const ArrayTriangles&) = delete;
    ArrayTriangles& operator=(const ArrayTriangles&) = delete;

    void begin() {}
    void triangle(const FaceInfo& face) {
        if (count_ == kTrianglesPerDraw) end();
        GLfloat* out = staging_.data() + count_ * 3 * kFloatsPerCorner;
        for (size_t corner = 0; corner < 3; ++corner, out += kFloatsPerCorner) {
            const std::array<GLfloat, 3> position =
                DrawnPosition(vertices_[static_cast<size_t>(face.Vertex[corner])], scale_);
            out[0] = face.UV[2 * corner];
            out[1] = face.UV[2 * corner + 1];
            out[2] = face.Normal[0];
            out[3] = face.Normal[1];
            out[4] = face.Normal[2];
            out[5] = position[0];
            out[6] = position[1];
            out[7] = position[2];
        }
        ++count_;
    }
    void end() {
        if (count_ == 0) return;
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(count_ * 3));
        // llvmpipe sorts every triangle of a frame into its screen tiles before it draws any: a million of
        // them held at once are tens of MiB. A flush now and then has it draw what it holds and reuse the room.
        sinceFlush_ += count_;
        if (sinceFlush_ >= kTrianglesPerFlush) {
            glFlush();
            sinceFlush_ = 0;
        }
        count_ = 0;
    }

private:
    const PointInfo* vertices_;
    float scale_;
    std::vector<GLfloat>& staging_;
    size_t count_ = 0;
    size_t sinceFlush_ = 0;
};

// The drawn position of every vertex: each is shared by several triangles, so it is worked out once.
std::vector<std::array<GLfloat, 3>> DrawnPositions(const ModelStore& store) {
    const float scale = vorlan::DrawingScale(store.ModelExtent);
    std::vector<std::array<GLfloat, 3>> drawn(store.Vertices.size());
    for (size_t i = 0; i < drawn.size(); ++i) drawn[i] = DrawnPosition(store.Vertices[i], scale);
    return drawn;
}

template <typename Triangles>
class ModelWalker {
public:
    ModelWalker(const ModelStore& store, const TextureNames& textures, Triangles& triangles)
        : store_(store),
          textures_(textures),
          faceCount_(std::clamp<int64_t>(store.FaceCount, 0, static_cast<int64_t>(store.Faces.size()))),
          triangles_(triangles) {}

    void walk() {
        walkPass(false);
        endBlock();
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        // Only a triangle of a transparent material is drawn in this pass: with no such material it draws
        // nothing, and the walk over every triangle to find that out is a tenth of a large picture's time.
        if (std::any_of(store_.Materials.begin(), store_.Materials.end(),
                        [](const MaterialInfo& m) { return m.Alpha != 1.0; }))
            walkPass(true);
        endBlock();
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }

private:
    bool inRange(int32_t material) const {
        return material >= 0 && static_cast<size_t>(material) < store_.Materials.size();
    }

    // Only an exact 1.0 is opaque; out-of-range triangles always draw in the opaque pass.
    bool transparent(const FaceInfo& face) const {
        return inRange(face.Material) && store_.Materials[static_cast<size_t>(face.Material)].Alpha != 1.0;
    }

    bool drawable(const FaceInfo& face) const {
        const size_t vertexCount = store_.Vertices.size();
        for (int32_t index : face.Vertex)
            if (index < 0 || static_cast<size_t>(index) >= vertexCount) return false;
        return true;
    }

    void walkPass(bool transparentPass) {
        for (int64_t i = 0; i < faceCount_; ++i) {
            const FaceInfo& face = store_.Faces[static_cast<size_t>(i)];
            if (transparent(face) != transparentPass || !drawable(face)) continue;
            if (face.Material != marker_) {
                endBlock();
                setMaterial(face.Material, transparentPass);
            }
            addTriangle(face);
        }
    }

    void setMaterial(int32_t material, bool transparentPass) {
        SetMaterialState(inRange(material) ? &store_.Materials[static_cast<size_t>(material)] : nullptr,
                         transparentPass);
        marker_ = material;
    }

    // Mesa ends the list's vertex batch at every texture bind and every glBegin, so a bind and a block per
    // triangle make one draw call per triangle: frames several times slower and lists several times larger.
    // A bind is made only where the name differs from the last one made (the first triangle always binds),
    // and each run of triangles without a state change between them is one block. The picture and the state
    // left behind (the last triangle's texture bound) are those of a bind and a block per triangle.
    void addTriangle(const FaceInfo& face) {
        // A triangle names its texture slot by its Material value; one beyond the table binds no texture.
        const GLuint texture = textures_[face.Material];
        if (!bound_ || texture != boundTexture_) {
            endBlock();
            glBindTexture(GL_TEXTURE_2D, texture);
            bound_ = true;
            boundTexture_ = texture;
        }
        if (!inBlock_) {
            triangles_.begin();
            inBlock_ = true;
        }
        triangles_.triangle(face);
    }

    // Closes the open block before a state change that GL does not take between glBegin and glEnd.
    void endBlock() {
        if (!inBlock_) return;
        triangles_.end();
        inBlock_ = false;
    }

    const ModelStore& store_;
    const TextureNames& textures_;
    const int64_t faceCount_;
    Triangles& triangles_;
    int64_t marker_ = kNoMaterial;
    bool bound_ = false;  // whether a bind was made yet
    GLuint boundTexture_ = 0;
    bool inBlock_ = false;
};

}  // namespace

void SetMaterialState(const MaterialInfo* material, bool transparentPass) {
    if (material) {
        const MaterialInfo& m = *material;
        if (transparentPass) {
            if (m.SphereMap != 0) {
                glEnable(GL_TEXTURE_GEN_S);
                glEnable(GL_TEXTURE_GEN_T);
            } else {
                glDisable(GL_TEXTURE_GEN_S);
                glDisable(GL_TEXTURE_GEN_T);
            }
        }
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, m.TwoSided == 1 ? 1 : 0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, m.Ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, m.Diffuse);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, m.Specular);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &m.Shininess);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, m.Emission);
        glColor4f(kMaterialGrey, kMaterialGrey, kMaterialGrey, static_cast<GLfloat>(m.Alpha));
    } else {
        // The two-sided setting is left as the last in-range material set it.
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kFallbackColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kFallbackColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kFallbackColour);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &kFallbackShininess);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kFallbackEmission);
        glColor4f(kMaterialGrey, kMaterialGrey, kMaterialGrey, 1.0f);
    }
}

float DrawnCoordinate(int64_t coordinate, float scale) {
    // The exact product needs up to 56 bits, more than a double holds. The double nearest to it and the exact
    // remainder (fma) decide the float: rounding the double alone would round twice, and go the wrong way
    // when the double lands exactly halfway between two floats.
    const double x = static_cast<double>(coordinate);  // exact: |coordinate| <= 2^32
    const double s = scale;
    // Below 2^29 the product has at most 29 + 24 bits: exact in a double, and so rounded once. Every real
    // model's coordinates are, and then this is all there is to it.
    if (coordinate > -(int64_t(1) << 29) && coordinate < (int64_t(1) << 29)) return static_cast<float>(x * s);
    const double high = x * s;
    const double low = std::fma(x, s, -high);
    const float nearest = static_cast<float>(high);
    if (low == 0.0 || static_cast<double>(nearest) == high) return nearest;
    const float below = static_cast<double>(nearest) < high ? nearest : std::nextafter(nearest, -INFINITY);
    const float above = std::nextafter(below, INFINITY);
    const double halfway = (static_cast<double>(below) + static_cast<double>(above)) / 2;
    if (high != halfway) return nearest;
    return low > 0 ? above : below;
}

std::array<float, 3> DrawnPosition(const PointInfo& vertex, float scale) {
    return {DrawnCoordinate(DrawnX(vertex.X), scale), DrawnCoordinate(vertex.Y, scale),
            DrawnCoordinate(vertex.Z, scale)};
}

void CompileModelList(ModelStore& store, const TextureNames& textures, uint32_t list) {
    store.MaterialCount = static_cast<int32_t>(store.Materials.size());
    glEnable(GL_TEXTURE_2D);
    const std::vector<std::array<GLfloat, 3>> drawn = DrawnPositions(store);
    ListTriangles triangles(drawn.data());
    glNewList(list, GL_COMPILE);
    ModelWalker<ListTriangles>(store, textures, triangles).walk();
    glEndList();
    glDisable(GL_TEXTURE_2D);
}

}  // namespace vorlan

namespace vorlan {

ModelArrays::ModelArrays() : staging_(ArrayTriangles::kTrianglesPerDraw * 3 * ArrayTriangles::kFloatsPerCorner) {}

void ModelArrays::Draw(const ModelStore& store, const TextureNames& textures) const {
    // The client arrays are this call's own: what a caller had set up is not touched but the three arrays
    // GL_T2F_N3F_V3F uses, which are left off, as a new context has them. The staging array was made with the
    // model, so that a draw allocates nothing.
    ArrayTriangles triangles(store, staging_);
    ModelWalker<ArrayTriangles>(store, textures, triangles).walk();
}

}  // namespace vorlan
