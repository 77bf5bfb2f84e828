// Frames of the large textured model as the viewer draws it: through the display list, against the floor of
// the same triangles with the same state changes and passes drawn from one vertex buffer with glDrawArrays.
// Also the list's build, and the resident memory it takes per triangle.
#include "BODLoader.h"
#include "BenchReport.h"
#include "HeadlessContext.h"
#include "ModelGenerator.h"
#include "Scene.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vorlan;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The same triangles as the list, in the list's order, with every state change the list compiles, from one
// vertex buffer: a run of triangles between two changes is one glDrawArrays.
class VertexBufferModel {
public:
    VertexBufferModel(const ModelStore& store, const TextureNames& textures) {
        auto get = [](const char* name) { return eglGetProcAddress(name); };
        genBuffers_ = reinterpret_cast<PFNGLGENBUFFERSPROC>(get("glGenBuffers"));
        bindBuffer_ = reinterpret_cast<PFNGLBINDBUFFERPROC>(get("glBindBuffer"));
        bufferData_ = reinterpret_cast<PFNGLBUFFERDATAPROC>(get("glBufferData"));
        deleteBuffers_ = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(get("glDeleteBuffers"));
        if (!genBuffers_ || !bindBuffer_ || !bufferData_ || !deleteBuffers_)
            throw std::runtime_error("no vertex buffer functions");

        const float scale = static_cast<float>(7.0 / std::max<int32_t>(store.ModelExtent, 1));
        const auto inRange = [&](int32_t m) { return m >= 0 && static_cast<size_t>(m) < store.Materials.size(); };
        std::vector<GLfloat> vertices;
        vertices.reserve(static_cast<size_t>(store.FaceCount) * 3 * 8);
        int64_t marker = std::numeric_limits<int64_t>::min();
        bool bound = false;
        GLuint boundTexture = 0;
        for (bool transparentPass : {false, true}) {
            runs_.push_back(Run{});
            runs_.back().passStart = true;
            runs_.back().transparentPass = transparentPass;
            for (const FaceInfo& face : store.Faces) {
                const bool transparent = inRange(face.Material) && store.Materials[face.Material].Alpha != 1.0;
                if (transparent != transparentPass) continue;
                const GLuint texture = textures[face.Material];
                if (face.Material != marker || !bound || texture != boundTexture) {
                    Run run;
                    run.transparentPass = transparentPass;
                    run.first = static_cast<GLint>(vertices.size() / 8);
                    if (face.Material != marker) {
                        run.material = face.Material;
                        run.setMaterial = true;
                        run.materialInRange = inRange(face.Material);
                        if (run.materialInRange) run.materialInfo = store.Materials[face.Material];
                        marker = face.Material;
                    }
                    if (!bound || texture != boundTexture) {
                        run.bind = true;
                        run.texture = texture;
                        bound = true;
                        boundTexture = texture;
                    }
                    runs_.push_back(run);
                }
                for (int k = 0; k < 3; ++k) {
                    const PointInfo& p = store.Vertices[static_cast<size_t>(face.Vertex[k])];
                    vertices.insert(
                        vertices.end(),
                        {face.UV[2 * static_cast<size_t>(k)], face.UV[2 * static_cast<size_t>(k) + 1], face.Normal[0],
                         face.Normal[1], face.Normal[2], DrawnCoordinate(-static_cast<int64_t>(p.X), scale),
                         DrawnCoordinate(p.Y, scale), DrawnCoordinate(p.Z, scale)});
                }
                runs_.back().count += 3;
            }
        }
        genBuffers_(1, &buffer_);
        bindBuffer_(GL_ARRAY_BUFFER, buffer_);
        bufferData_(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GLfloat)), vertices.data(),
                    GL_STATIC_DRAW);
        bindBuffer_(GL_ARRAY_BUFFER, 0);
    }
    ~VertexBufferModel() { deleteBuffers_(1, &buffer_); }

    void draw() const {
        bindBuffer_(GL_ARRAY_BUFFER, buffer_);
        glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
        for (const Run& run : runs_) {
            if (run.passStart && run.transparentPass) {
                glBlendFunc(GL_ONE, GL_ONE);
                glDepthMask(GL_FALSE);
            }
            if (run.setMaterial) setMaterial(run);
            if (run.bind) glBindTexture(GL_TEXTURE_2D, run.texture);
            if (run.count > 0) glDrawArrays(GL_TRIANGLES, run.first, run.count);
        }
        glDepthMask(GL_TRUE);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        bindBuffer_(GL_ARRAY_BUFFER, 0);
    }

private:
    struct Run {
        bool passStart = false;
        bool transparentPass = false;
        bool setMaterial = false;
        bool materialInRange = false;
        int32_t material = 0;
        MaterialInfo materialInfo{};
        bool bind = false;
        GLuint texture = 0;
        GLint first = 0;
        GLsizei count = 0;
    };

    static void setMaterial(const Run& run) {
        SetMaterialState(run.materialInRange ? &run.materialInfo : nullptr, run.transparentPass);
    }

    PFNGLGENBUFFERSPROC genBuffers_;
    PFNGLBINDBUFFERPROC bindBuffer_;
    PFNGLBUFFERDATAPROC bufferData_;
    PFNGLDELETEBUFFERSPROC deleteBuffers_;
    GLuint buffer_ = 0;
    std::vector<Run> runs_;
};

// The large torus with its textures, loaded once into a context of the window's size, with the view of the
// window after a drag and texturing on.
class Scene {
public:
    Scene() : context_(kWidth, kHeight) {
        const std::string folder =
            (std::filesystem::temp_directory_path() / ("vorlan-frame-bench-" + std::to_string(::getpid()))).string() +
            "/";
        std::filesystem::create_directories(folder);
        const std::string model = folder + "torus.bod";
        modelgen::LargeModelInfo info;
        const bool written = modelgen::WriteLargeModelTextures(folder) &&
                             std::ofstream(model, std::ios::binary) << modelgen::GenerateLargeModel({}, &info);
        if (!written) throw std::runtime_error("cannot write the model into " + folder);
        SetupInitialGLState();
        ApplyBackgroundColor(0xBF8080);
        ApplyDrawingMode("Fill");
        view.UseTextures = true;
        NavigateMouseMove(camera, view, 0, 0, 0);
        NavigateMouseMove(camera, view, kMouseLeft, 40, 25);
        SetProjection(0, 0, kWidth, kHeight, view.ViewPosition);
        if (!model_.LoadBOD(model, folder)) throw std::runtime_error("the model did not load");
        std::filesystem::remove_all(folder);
        floor_ = std::make_unique<VertexBufferModel>(model_.Store(), model_.Textures());
    }

    void makeCurrent() { context_.makeCurrent(); }
    LoadedModel& model() { return model_; }
    const VertexBufferModel& floor() const { return *floor_; }

    CameraState camera;
    ViewOptions view;

private:
    HeadlessContext context_;
    LoadedModel model_;
    std::unique_ptr<VertexBufferModel> floor_;
};

Scene& TheScene() {
    static Scene scene;
    scene.makeCurrent();
    return scene;
}

void BM_FrameList(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        DrawScene(scene.camera, scene.view, scene.model().ModelList());
        glFinish();
    }
    state.counters["triangles"] = scene.model().Store().FaceCount;
}

void BM_FrameVertexBuffer(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        DrawScene(scene.camera, scene.view, [&scene] { scene.floor().draw(); });
        glFinish();
    }
}

// The same frame drawn from the store through vertex arrays, as `render` and `thumbnail` draw it.
void BM_FrameArrays(benchmark::State& state) {
    Scene& scene = TheScene();
    const ModelArrays arrays;
    for (auto _ : state) {
        DrawScene(scene.camera, scene.view, [&] { arrays.Draw(scene.model().Store(), scene.model().Textures()); });
        glFinish();
    }
}

// One picture, as a one-picture command makes it once the model is read: compile the list and call it (once a
// winding), against drawing the arrays.
void BM_PictureList(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.model().BuildModelList();
        DrawScene(scene.camera, scene.view, scene.model().ModelList());
        glFinish();
    }
}

void BM_PictureArrays(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        const ModelArrays arrays;
        DrawScene(scene.camera, scene.view, [&] { arrays.Draw(scene.model().Store(), scene.model().Textures()); });
        glFinish();
    }
}

void BM_FrameListBuild(benchmark::State& state) {
    Scene& scene = TheScene();
    for (auto _ : state) {
        scene.model().BuildModelList();
        glFinish();
    }
}

// The resident memory that a build of the list adds, per triangle: as it grew during the build, and what is
// left once the memory freed has gone back, which is what the list holds. Against it, what the same corners
// take in a vertex buffer.
void BM_FrameListMemory(benchmark::State& state) {
    Scene& scene = TheScene();
    const double triangles = scene.model().Store().FaceCount;
    for (auto _ : state) {
        const GLuint list = glGenLists(1);
        glFinish();
        malloc_trim(0);
        const long before = ResidentKiB();
        CompileModelList(scene.model().Store(), scene.model().Textures(), list);
        glFinish();
        const long compiled = ResidentKiB();
        malloc_trim(0);
        const long kept = ResidentKiB();
        glDeleteLists(list, 1);
        glFinish();
        malloc_trim(0);
        // The floor: the same vertices in a vertex buffer of their own, 32 bytes a corner.
        const long beforeBuffer = ResidentKiB();
        auto buffer = std::make_unique<VertexBufferModel>(scene.model().Store(), scene.model().Textures());
        glFinish();
        malloc_trim(0);
        const long keptBuffer = ResidentKiB();
        buffer.reset();
        state.counters["list_grown_B_per_tri"] = double(compiled - before) * 1024 / triangles;
        state.counters["list_kept_B_per_tri"] = double(kept - before) * 1024 / triangles;
        state.counters["buffer_B_per_tri"] = double(keptBuffer - beforeBuffer) * 1024 / triangles;
    }
}

}  // namespace

// The frames' work is done by the rasteriser's threads: the whole process's CPU time counts.
BENCHMARK(BM_FrameList)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameVertexBuffer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameArrays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PictureList)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_PictureArrays)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameListBuild)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_FrameListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {
const bool frameRatiosAdded =
    benchreport::AddRatio("frame: display list / vertex buffer (target <= 1.25)", "BM_FrameList/process_time",
                          "BM_FrameVertexBuffer/process_time") &&
    benchreport::AddRatio("frame: arrays / display list", "BM_FrameArrays/process_time", "BM_FrameList/process_time") &&
    benchreport::AddRatio("one picture: arrays / compiled and called list", "BM_PictureArrays/process_time",
                          "BM_PictureList/process_time");
}  // namespace
