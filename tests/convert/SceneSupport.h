// Reading what export wrote with Assimp, independently of the exporter's own scene.
#pragma once

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>

namespace converttest {

// A file read by Assimp, node transforms applied, polygons made triangles.
class ReadScene {
public:
    // Throws when Assimp cannot read the file, with Assimp's own error text, so every other member
    // can use scene_ without a null check.
    explicit ReadScene(const std::string& path,
                       unsigned flags = aiProcess_Triangulate | aiProcess_PreTransformVertices) {
        scene_ = importer_.ReadFile(path, flags);
        if (!scene_) throw std::runtime_error("Assimp cannot read " + path + ": " + importer_.GetErrorString());
    }
    const aiScene* operator->() const { return scene_; }
    const aiScene& operator*() const { return *scene_; }

    // Counts only faces with exactly three corners, so points and lines that triangulation leaves
    // as they are do not count: a mesh of two triangles and one line gives 2.
    size_t Triangles() const {
        size_t n = 0;
        for (unsigned m = 0; m < scene_->mNumMeshes; ++m)
            for (unsigned f = 0; f < scene_->mMeshes[m]->mNumFaces; ++f)
                n += scene_->mMeshes[m]->mFaces[f].mNumIndices == 3;
        return n;
    }

    // The box around the corners of the triangles.
    void Box(aiVector3D& low, aiVector3D& high) const {
        // The bounds start inverted so that the first corner sets both; a scene with no faces
        // returns FLT_MAX as low and -FLT_MAX as high.
        low = aiVector3D(FLT_MAX, FLT_MAX, FLT_MAX);
        high = aiVector3D(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (unsigned m = 0; m < scene_->mNumMeshes; ++m) {
            const aiMesh* mesh = scene_->mMeshes[m];
            for (unsigned f = 0; f < mesh->mNumFaces; ++f)
                for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k) {
                    // Only corners that faces use are counted, so unused vertices in a mesh do not
                    // widen the box.
                    const aiVector3D& p = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
                    low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                    high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                }
        }
    }

private:
    // The importer owns the scene, so scene_ and anything reached through operator-> last only as
    // long as this object.
    Assimp::Importer importer_;
    const aiScene* scene_ = nullptr;
};

}  // namespace converttest
