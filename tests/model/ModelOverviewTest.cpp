// The drawn box and the reduced picture that the model's owner keeps with its list.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "BODLoader.h"
#include "DrawingRules.h"
#include "GLTestSupport.h"
#include "ModelOverview.h"

using namespace vorlan;

namespace {

// A strip of n triangles over n + 2 vertices along X, triangle i in material i % 2 (red, then half red).
ModelData Strip(int32_t n) {
    ModelData model;
    for (int32_t i = 0; i < n + 2; ++i) model.Vertices.push_back({i, (i % 2) * 10, -i});
    for (int32_t i = 0; i < n; ++i) {
        FaceInfo face{};
        face.Vertex[0] = i;
        face.Vertex[1] = i + 1;
        face.Vertex[2] = i + 2;
        face.Normal[2] = static_cast<float>(i);  // tells the triangles apart in the picture
        face.Material = i % 2;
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

TEST(ModelOverview, ReducedPictureOnlyForManyTrianglesAndThenWithinTheLimitOfPoints) {
    struct Case {
        int32_t triangles;  // over triangles + 2 vertices
        size_t limit;
        int64_t step;  // 0: none
        size_t kept;
    };
    const Case cases[] = {
        {100, 100, 0, 0}, {100, 200, 0, 0}, {101, 100, 2, 52}, {1000, 300, 4, 251}, {1000, 1, 1002, 1}, {5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.triangles << " triangles, limit " << c.limit);
        const ModelData model = Strip(c.triangles);
        const ReducedPicture picture = ReduceModel(model, c.limit);
        EXPECT_EQ(picture.Step, c.step);
        EXPECT_EQ(picture.Points(), c.kept);
        EXPECT_LE(picture.Points(), c.limit);
        EXPECT_EQ(picture.Normals.size(), picture.Positions.size());
        EXPECT_EQ(picture.Colors.size(), picture.Points() * 4);
    }
}

TEST(ModelOverview, ReducedPointsAreTheListsVerticesLitAndColouredByTheirFirstDrawnTriangle) {
    ModelData model = Strip(10);
    // Triangles 1 and 2 name a vertex the store does not hold, and the last two lie beyond FaceCount: the list
    // draws none of them, so vertices 10 and 11, which only those use, are no points either.
    model.Faces[1].Vertex[2] = 99;
    model.Faces[2].Vertex[0] = -1;
    model.Faces[4].Material = 7;  // no such material: the fallback grey
    model.FaceCount = 8;
    const ReducedPicture picture = ReduceModel(model, 5);
    // Vertices 0 to 9 are used: every second of them.
    ASSERT_EQ(picture.Step, 2);
    ASSERT_EQ(picture.Points(), 5u);
    const float scale = DrawingScale(model.ModelExtent);
    struct Point {
        size_t vertex;
        float firstTriangle;  // its normal's Z
        std::vector<uint8_t> rgba;
    };
    const std::vector<uint8_t> red = {255, 64, 0, 255}, halfRed = {128, 64, 0, 255}, grey = {77, 77, 77, 255};
    const Point expected[] = {{0, 0, red}, {2, 0, red}, {4, 3, halfRed}, {6, 4, grey}, {8, 6, red}};
    for (size_t k = 0; k < 5; ++k) {
        const Point& e = expected[k];
        SCOPED_TRACE(e.vertex);
        const PointInfo& p = model.Vertices[e.vertex];
        EXPECT_EQ(picture.Positions[k * 3], DrawnCoordinate(DrawnX(p.X), scale));
        EXPECT_EQ(picture.Positions[k * 3 + 1], DrawnCoordinate(p.Y, scale));
        EXPECT_EQ(picture.Positions[k * 3 + 2], DrawnCoordinate(p.Z, scale));
        EXPECT_EQ(picture.Normals[k * 3 + 2], e.firstTriangle);
        EXPECT_EQ(std::vector<uint8_t>(picture.Colors.begin() + static_cast<std::ptrdiff_t>(k * 4),
                                       picture.Colors.begin() + static_cast<std::ptrdiff_t>(k * 4 + 4)),
                  e.rgba);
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
    model.Install(std::move(refused), ReadOutcome::VersionLine);
    EXPECT_TRUE(model.Overview().Box.Empty);

    ModelFile file;
    static_cast<ModelData&>(file.Store) = Strip(4);
    model.Install(std::move(file), ReadOutcome::Read);
    EXPECT_FALSE(model.Overview().Box.Empty);
    EXPECT_FLOAT_EQ(model.Overview().Box.Min[2], -7.0f);  // vertex 5 at Z -5, extent 5
}

}  // namespace
