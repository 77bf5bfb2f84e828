// Compiles the model store into display list 1: an opaque pass, then an additive transparent pass.

#include "BODLoader.h"
#include "DrawingRules.h"

#include <GL/gl.h>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

// Drawn for a triangle whose Material names no material.
constexpr GLfloat kFallbackAmbient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat kFallbackDiffuse[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat kFallbackSpecular[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat kFallbackShininess = 50.0f;
constexpr GLfloat kFallbackEmission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// The current colour of every material; it takes over ambient and diffuse when GL_COLOR_MATERIAL is on.
constexpr GLfloat kMaterialGrey = 0.8f;

// No material index: the first triangle drawn always compiles material state.
constexpr int64_t kNoMaterial = std::numeric_limits<int64_t>::min();

class ModelListCompiler {
public:
    explicit ModelListCompiler(const ModelStore& store)
        : store_(store),
          faceCount_(std::clamp<int64_t>(store.FaceCount, 0, static_cast<int64_t>(store.Faces.size()))),
          scale_(vorlan::DrawingScale(store.ModelExtent)) {}

    void compile() {
        compilePass(false);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(GL_FALSE);
        compilePass(true);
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
            if (face.Material != marker_) compileMaterial(face.Material, transparentPass);
            compileTriangle(face);
        }
    }

    void compileMaterial(int32_t material, bool transparentPass) {
        if (inRange(material)) {
            const MaterialInfo& m = store_.Materials[static_cast<size_t>(material)];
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
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, kFallbackAmbient);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, kFallbackDiffuse);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kFallbackSpecular);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SHININESS, &kFallbackShininess);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kFallbackEmission);
            glColor4f(kMaterialGrey, kMaterialGrey, kMaterialGrey, 1.0f);
        }
        marker_ = material;
    }

    void compileTriangle(const FaceInfo& face) {
        // A triangle names its texture slot by its Material value; one beyond the table binds no texture.
        const GLuint texture =
            face.Material >= 0 && face.Material < kTextureSlotCount ? store_.TextureSlots[face.Material] : 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glBegin(GL_TRIANGLES);
        glNormal3fv(face.Normal);
        for (size_t corner = 0; corner < 3; ++corner) {
            glTexCoord2f(static_cast<GLfloat>(face.UV[2 * corner]), static_cast<GLfloat>(face.UV[2 * corner + 1]));
            const PointInfo& p = store_.Vertices[static_cast<size_t>(face.Vertex[corner])];
            glVertex3f(position(vorlan::DrawnX(p.X)), position(p.Y), position(p.Z));
        }
        glEnd();
    }

    // The product of a 32-bit integer and a float needs up to 55 bits; long double holds it exactly, so the
    // drawing position is rounded once.
    GLfloat position(long double coordinate) const { return static_cast<GLfloat>(coordinate * scale_); }

    const ModelStore& store_;
    const int64_t faceCount_;
    const float scale_;
    int64_t marker_ = kNoMaterial;
};

}  // namespace

void BuildModelList(ModelStore& store) {
    store.MaterialCount = static_cast<int32_t>(store.Materials.size());
    std::copy(std::begin(store.TextureSlots), std::end(store.TextureSlots), std::begin(store.ListTextureSlots));
    glDeleteLists(kModelList, 1);
    glEnable(GL_TEXTURE_2D);
    glNewList(kModelList, GL_COMPILE);
    ModelListCompiler(store).compile();
    glEndList();
    glDisable(GL_TEXTURE_2D);
}
