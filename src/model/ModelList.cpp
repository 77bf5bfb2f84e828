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

class ModelListCompiler {
public:
    ModelListCompiler(const ModelStore& store, const TextureNames& textures)
        : store_(store),
          textures_(textures),
          faceCount_(std::clamp<int64_t>(store.FaceCount, 0, static_cast<int64_t>(store.Faces.size()))),
          scale_(vorlan::DrawingScale(store.ModelExtent)) {}

    void compile() {
        // Each vertex is shared by several triangles: its drawn position is worked out once.
        drawn_.resize(store_.Vertices.size());
        for (size_t i = 0; i < drawn_.size(); ++i) {
            const PointInfo& p = store_.Vertices[i];
            drawn_[i] = {DrawnCoordinate(-static_cast<int64_t>(p.X), scale_), DrawnCoordinate(p.Y, scale_),
                         DrawnCoordinate(p.Z, scale_)};
        }
        compilePass(false);
        endBlock();
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        compilePass(true);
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

    void compilePass(bool transparentPass) {
        for (int64_t i = 0; i < faceCount_; ++i) {
            const FaceInfo& face = store_.Faces[static_cast<size_t>(i)];
            if (transparent(face) != transparentPass || !drawable(face)) continue;
            if (face.Material != marker_) {
                endBlock();
                compileMaterial(face.Material, transparentPass);
            }
            compileTriangle(face);
        }
    }

    void compileMaterial(int32_t material, bool transparentPass) {
        SetMaterialState(inRange(material) ? &store_.Materials[static_cast<size_t>(material)] : nullptr,
                         transparentPass);
        marker_ = material;
    }

    // Mesa ends the list's vertex batch at every texture bind and every glBegin, so a bind and a block per
    // triangle make one draw call per triangle: frames several times slower and lists several times larger.
    // A bind is compiled only where the name differs from the last one compiled (the first triangle always
    // binds), and each run of triangles without a state change between them is one block. The picture and
    // the state the list leaves behind (the last triangle's texture bound) are those of a bind and a block
    // per triangle.
    void compileTriangle(const FaceInfo& face) {
        // A triangle names its texture slot by its Material value; one beyond the table binds no texture.
        const GLuint texture = textures_[face.Material];
        if (!bound_ || texture != boundTexture_) {
            endBlock();
            glBindTexture(GL_TEXTURE_2D, texture);
            bound_ = true;
            boundTexture_ = texture;
        }
        if (!inBlock_) {
            glBegin(GL_TRIANGLES);
            inBlock_ = true;
        }
        glNormal3fv(face.Normal);
        for (size_t corner = 0; corner < 3; ++corner) {
            glTexCoord2f(static_cast<GLfloat>(face.UV[2 * corner]), static_cast<GLfloat>(face.UV[2 * corner + 1]));
            glVertex3fv(drawn_[static_cast<size_t>(face.Vertex[corner])].data());
        }
    }

    // Closes the open block before a state change that GL does not take between glBegin and glEnd.
    void endBlock() {
        if (!inBlock_) return;
        glEnd();
        inBlock_ = false;
    }

    const ModelStore& store_;
    const TextureNames& textures_;
    const int64_t faceCount_;
    const float scale_;
    int64_t marker_ = kNoMaterial;
    std::vector<std::array<GLfloat, 3>> drawn_;
    bool bound_ = false;  // whether a bind was compiled yet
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

void CompileModelList(ModelStore& store, const TextureNames& textures, uint32_t list) {
    store.MaterialCount = static_cast<int32_t>(store.Materials.size());
    glEnable(GL_TEXTURE_2D);
    glNewList(list, GL_COMPILE);
    ModelListCompiler(store, textures).compile();
    glEndList();
    glDisable(GL_TEXTURE_2D);
}

}  // namespace vorlan
