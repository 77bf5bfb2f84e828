// Export and import of the large model (a million triangles) against the viewer's own load of the same file,
// in one run: what carrying a model across costs, next to opening it.
#include "BODLoader.h"
#include "BenchReport.h"
#include "ConvertFiles.h"
#include "DrawnModel.h"
#include "ExportModel.h"
#include "Files.h"
#include "HeadlessContext.h"
#include "ImportModel.h"
#include "ModelGenerator.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

using namespace vorlan::convert;

// A folder with the large model as text, and its exports once made; removed when the program ends.
class Workspace {
public:
    Workspace() : temporary_("vorlan-convert-bench-"), folder_(temporary_.Path() + "/") {
        WriteOutputFile(Model(), modelgen::GenerateLargeModel());
    }
    std::string Model() const { return folder_ + "torus.bod"; }
    std::string File(const std::string& name) const { return folder_ + name; }

    // The model exported once, for the import benchmarks.
    std::string Exported(const std::string& extension) const {
        std::string path = File("source" + extension);
        if (!std::filesystem::exists(path)) {
            DrawnModel model;
            LoadDrawnModel(Model(), folder_, model);
            ExportDrawnModel(model, path, *ExportFormatFor(path), InputFiles());
        }
        return path;
    }

private:
    vorlan::platform::TemporaryFolder temporary_;
    std::string folder_;  // its path, with "/"
};

const Workspace& Files() {
    static const Workspace workspace;
    return workspace;
}

// The viewer's load: parse, textures (none there: grey), display list.
void BM_ConvertViewerLoad(benchmark::State& state) {
    static vorlan::HeadlessContext context;
    context.makeCurrent();
    vorlan::LoadedModel model;
    for (auto _ : state) {
        if (!model.LoadBOD(Files().Model(), Files().File(""))) state.SkipWithError("the model did not load");
    }
}

void Export(benchmark::State& state, const std::string& extension) {
    const std::string output = Files().File("out" + extension);
    for (auto _ : state) {
        DrawnModel model;
        if (!LoadDrawnModel(Files().Model(), Files().File(""), model)) state.SkipWithError("the model did not load");
        ExportDrawnModel(model, output, *ExportFormatFor(output), InputFiles());
    }
}

void Import(benchmark::State& state, const std::string& extension) {
    const std::string source = Files().Exported(extension);
    for (auto _ : state) {
        const std::string output = Files().File("imported" + extension + ".bod");
        ImportModel(source, output, {});
        state.PauseTiming();
        // The next import must not find its texture numbers taken.
        for (const auto& entry : std::filesystem::directory_iterator(Files().File("")))
            if (entry.path().extension() == ".jpg") std::filesystem::remove(entry.path());
        state.ResumeTiming();
    }
}

void BM_ConvertExportGlb(benchmark::State& state) { Export(state, ".glb"); }
void BM_ConvertExportObj(benchmark::State& state) { Export(state, ".obj"); }
void BM_ConvertImportGlb(benchmark::State& state) { Import(state, ".glb"); }
void BM_ConvertImportObj(benchmark::State& state) { Import(state, ".obj"); }

}  // namespace

BENCHMARK(BM_ConvertViewerLoad)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertExportGlb)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertExportObj)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertImportGlb)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ConvertImportObj)->Unit(benchmark::kMillisecond)->Iterations(2);

namespace {
const bool convertRatiosAdded =
    benchreport::AddRatio("export .glb / the viewer's load", "BM_ConvertExportGlb/iterations:2",
                          "BM_ConvertViewerLoad/iterations:2") &&
    benchreport::AddRatio("export .obj / the viewer's load", "BM_ConvertExportObj/iterations:2",
                          "BM_ConvertViewerLoad/iterations:2") &&
    benchreport::AddRatio("import .glb / the viewer's load", "BM_ConvertImportGlb/iterations:2",
                          "BM_ConvertViewerLoad/iterations:2") &&
    benchreport::AddRatio("import .obj / the viewer's load", "BM_ConvertImportObj/iterations:2",
                          "BM_ConvertViewerLoad/iterations:2");
}  // namespace
