// The drawn box and the reduced picture that the model's owner keeps with its list.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "BODLoader.h"
#include "DrawingRules.h"
#include "GLTestSupport.h"
#include "ModelOverview.h"

using namespace vorlan;

namespace {

// A strip of n triangles over n + 2 vertices along X, triangle i in material i % 3 (material 2 missing, so those
// draw in the fallback grey).
ModelData Strip(int32_t n) {
    ModelData model;
    for (int32_t i = 0; i < n + 2; ++i) model.Vertices.push_back({i, (i % 2) * 10, -i});
    for (int32_t i = 0; i < n; ++i) {
        FaceInfo face{};
        face.Vertex[0] = i;
        face.Vertex[1] = i + 1;
        face.Vertex[2] = i + 2;
        face.Normal[2] = static_cast<float>(i);  // tells the triangles apart in the picture
        face.Material = i % 3;
        model.Faces.push_back(face);
    }
    model.FaceCount = n;
    for (const float red : {1.0f, 0.5f}) {
        MaterialInfo m{};
        m.Diffuse[0] = red;
        m.Diffuse[1] = 0.25f;
        model.Materials.push_back(m);
    }
    model.ModelExtent = n + 1;
    return model;
}

TEST(ModelOverview, ReducedPictureKeepsEveryStepthDrawableTriangleWithinTheLimit) {
    struct Case {
        int32_t triangles;
        size_t limit;
        int64_t step;  // 0: none
        size_t kept;
    };
    const Case cases[] = {
        {100, 100, 0, 0}, {100, 200, 0, 0}, {101, 100, 2, 51}, {1000, 300, 4, 250}, {1000, 1, 1000, 1}, {5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.triangles << " triangles, limit " << c.limit);
        const ModelData model = Strip(c.triangles);
        const ReducedPicture picture = ReduceModel(model, c.limit);
        EXPECT_EQ(picture.Step, c.step);
        EXPECT_EQ(picture.Triangles(), c.kept);
        EXPECT_LE(picture.Triangles(), c.limit);
        EXPECT_EQ(picture.Normals.size(), picture.Positions.size());
        EXPECT_EQ(picture.Colors.size(), picture.Triangles() * 12);
    }
}

TEST(ModelOverview, ReducedCornersAreTheListsCornersInTheirMaterialsColours) {
    ModelData model = Strip(10);
    // Triangles 1 and 2 name a vertex the store does not hold, and the last two lie beyond FaceCount: the list
    // draws none of them, and neither does the reduced picture.
    model.Faces[1].Vertex[2] = 99;
    model.Faces[2].Vertex[0] = -1;
    model.FaceCount = 8;
    const ReducedPicture picture = ReduceModel(model, 3);
    // Drawable: 0, 3, 4, 5, 6, 7; every second of them.
    ASSERT_EQ(picture.Step, 2);
    ASSERT_EQ(picture.Triangles(), 3u);
    const float scale = DrawingScale(model.ModelExtent);
    const int32_t kept[] = {0, 4, 6};
    for (size_t t = 0; t < 3; ++t) {
        const FaceInfo& face = model.Faces[static_cast<size_t>(kept[t])];
        SCOPED_TRACE(kept[t]);
        for (size_t corner = 0; corner < 3; ++corner) {
            const PointInfo& p = model.Vertices[static_cast<size_t>(face.Vertex[corner])];
            const size_t at = (t * 3 + corner) * 3;
            EXPECT_EQ(picture.Positions[at], DrawnCoordinate(DrawnX(p.X), scale));
            EXPECT_EQ(picture.Positions[at + 1], DrawnCoordinate(p.Y, scale));
            EXPECT_EQ(picture.Positions[at + 2], DrawnCoordinate(p.Z, scale));
            EXPECT_EQ(picture.Normals[at + 2], static_cast<float>(kept[t]));
        }
        const uint8_t* rgba = &picture.Colors[t * 12];
        const std::vector<uint8_t> expected = face.Material == 0   ? std::vector<uint8_t>{255, 64, 0, 255}
                                              : face.Material == 1 ? std::vector<uint8_t>{128, 64, 0, 255}
                                                                   : std::vector<uint8_t>{77, 77, 77, 255};
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + 4), expected);
        EXPECT_EQ(std::vector<uint8_t>(rgba + 8, rgba + 12), expected);
    }
}

TEST(ModelOverview, DrawnBoxIsTheBoxOfTheDrawnVertices) {
    ModelData model;
    model.Vertices = {{100, -20, 5}, {-40, 30, -200}, {0, 0, 0}};
    model.ModelExtent = 200;
    const DrawnBox box = ModelDrawnBox(model);
    ASSERT_FALSE(box.Empty);
    // X is mirrored: the file's 100 is drawn at -3.5.
    EXPECT_FLOAT_EQ(box.Min[0], -3.5f);
    EXPECT_FLOAT_EQ(box.Max[0], 1.4f);
    EXPECT_FLOAT_EQ(box.Min[1], -0.7f);
    EXPECT_FLOAT_EQ(box.Max[1], 1.05f);
    EXPECT_FLOAT_EQ(box.Min[2], -7.0f);
    EXPECT_FLOAT_EQ(box.Max[2], 0.175f);
    EXPECT_TRUE(ModelDrawnBox(ModelData{}).Empty);
}

class OwnerOverview : public testsupport::GLTest {};

TEST_F(OwnerOverview, FollowsTheModelInTheList) {
    LoadedModel model;
    model.LoadDefaultModel();
    const DrawnBox box = model.Overview().Box;
    ASSERT_FALSE(box.Empty);
    EXPECT_FLOAT_EQ(box.Min[0], -7.0f);
    EXPECT_FLOAT_EQ(box.Max[0], 7.0f);
    EXPECT_TRUE(model.Overview().Reduced.Empty());  // 36 triangles are drawn whole

    // A read refused for its version line leaves an empty list, and no box to put a grid under.
    ModelFile refused;
    refused.Store.Vertices = {{1, 2, 3}};
    model.InstallRefused(std::move(refused));
    EXPECT_TRUE(model.Overview().Box.Empty);

    ModelFile file;
    static_cast<ModelData&>(file.Store) = Strip(4);
    model.Install(std::move(file));
    EXPECT_FALSE(model.Overview().Box.Empty);
    EXPECT_FLOAT_EQ(model.Overview().Box.Min[2], -7.0f);  // vertex 5 at Z -5, extent 5
}

}  // namespace
