// Reading and parsing the large torus from its file, against an OBJ parser (tinyobjloader) reading the same mesh
// as OBJ in the same run, and what the store it fills takes a triangle. The OBJ is read twice: with the
// triangles' texture coordinates, as the BOD text has them, and without (positions and triangles only). Both
// sides count the whole process's CPU time (the parse may use a second thread), and their wall times are set
// side by side too.
#include "BODLoader.h"
#include "BenchReport.h"
#include "ModelGenerator.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <memory>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

using benchreport::TempFile;

const TempFile& TorusBod() {
    static const TempFile file(".bod", modelgen::GenerateLargeModel());
    return file;
}

const TempFile& TorusObj(bool textureCoordinates) {
    static const TempFile plain(".obj", modelgen::GenerateLargeModelObj({}, false));
    static const TempFile textured(".obj", modelgen::GenerateLargeModelObj({}, true));
    return textureCoordinates ? textured : plain;
}

// Texture files are looked for here and not found: the read decodes nothing.
const std::string kNoTextures = "/nonexistent-vorlan-textures/";

// The triangles read each time, and the wall time a triangle over all the runs.
void CountTriangles(benchmark::State& state, double triangles) {
    state.counters["triangles"] = triangles;
    state.counters["wall_ns_per_tri"] = benchmark::Counter(triangles * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReadParseBod(benchmark::State& state) {
    const std::string& path = TorusBod().path();
    double triangles = 0, storeBytes = 0;
    for (auto _ : state) {
        auto file = std::make_unique<ModelFile>();
        if (ReadModelFile(*file, path, kNoTextures) != ReadOutcome::Read) state.SkipWithError("not read");
        const ModelStore& store = file->Store;
        triangles = double(store.Faces.size());
        storeBytes = double(store.Faces.size() * sizeof(FaceInfo) + store.Vertices.size() * sizeof(PointInfo) +
                            store.SecondUVs.size() * sizeof(SecondUVInfo));
        state.PauseTiming();
        file.reset();
        state.ResumeTiming();
    }
    CountTriangles(state, triangles);
    // What the store holds a triangle, its vertices included; the record alone is sizeof(FaceInfo).
    state.counters["store_B_per_tri"] = storeBytes / triangles;
    state.counters["FaceInfo_B"] = double(sizeof(FaceInfo));
}

void BM_ReadParseObjTinyobjloader(benchmark::State& state, bool textureCoordinates) {
    const std::string& path = TorusObj(textureCoordinates).path();
    double triangles = 0;
    for (auto _ : state) {
        auto attrib = std::make_unique<tinyobj::attrib_t>();
        auto shapes = std::make_unique<std::vector<tinyobj::shape_t>>();
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(attrib.get(), shapes.get(), &materials, &warn, &err, path.c_str(), nullptr, true))
            state.SkipWithError(err.c_str());
        triangles = 0;
        for (const tinyobj::shape_t& shape : *shapes) triangles += double(shape.mesh.num_face_vertices.size());
        state.PauseTiming();
        attrib.reset();
        shapes.reset();
        state.ResumeTiming();
    }
    CountTriangles(state, triangles);
}

}  // namespace

BENCHMARK(BM_ReadParseBod)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadParseObjTinyobjloader, textured, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadParseObjTinyobjloader, plain, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

namespace {
const bool readParseRatiosAdded =
    benchreport::AddRatio("read + parse CPU: BOD / tinyobjloader OBJ with texture coordinates",
                          "BM_ReadParseBod/process_time/real_time",
                          "BM_ReadParseObjTinyobjloader/textured/process_time/real_time") &&
    benchreport::AddRatio("read + parse wall: BOD / tinyobjloader OBJ with texture coordinates",
                          "BM_ReadParseBod/process_time/real_time wall",
                          "BM_ReadParseObjTinyobjloader/textured/process_time/real_time wall") &&
    benchreport::AddRatio("read + parse CPU: BOD / tinyobjloader OBJ without texture coordinates",
                          "BM_ReadParseBod/process_time/real_time",
                          "BM_ReadParseObjTinyobjloader/plain/process_time/real_time") &&
    benchreport::AddRatio("read + parse wall: BOD / tinyobjloader OBJ without texture coordinates",
                          "BM_ReadParseBod/process_time/real_time wall",
                          "BM_ReadParseObjTinyobjloader/plain/process_time/real_time wall");
}  // namespace
