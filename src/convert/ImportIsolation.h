// The third-party importer reads hostile files: it runs in a child process held to budgets, it reads files only
// through our own file access (regular files inside the source's folder), and it hands back plain data.
#pragma once

#include "ImportedScene.h"

#include <cstdint>
#include <string>

namespace vorlan::convert {

struct ImportBudget {
    uint64_t MemoryBytes = uint64_t(1) << 30;  // the child's address space beyond what it starts with
    uint32_t CpuSeconds = 60;                  // processor time of the child
    uint32_t WallSeconds = 120;                // from the start of the child to its answer
};

// The importer's thread gets a stack this deep (within the memory budget when that is smaller than four of
// them), and glTF's JSON may nest no deeper than kMaxJsonDepth, checked before the importer's parser recurses.
inline constexpr uint64_t kImporterStack = uint64_t(256) << 20;
inline constexpr int kMaxJsonDepth = 512;

// Reads input in a child process within the budget. A crash, an abort, an importer's error or a budget overrun
// raises ConvertError("the file could not be imported: <why>").
ImportedScene ReadSceneIsolated(const std::string& input, const ImportBudget& budget);

// What the child does, in this process and thread: Assimp with our file access, each file no larger than
// fileLimit. Raises ConvertError with the importer's reason. For the child and the fuzz target only: a hostile
// file can crash this process.
ImportedScene ReadSceneHere(const std::string& input, uint64_t fileLimit);

// The folder a source's references must stay in: the real folder of the input, links resolved, ending in "/".
std::string SourceFolder(const std::string& input);
// path with links resolved when it is a regular file inside folder (from SourceFolder); otherwise "" and why
// it may not be read, as a sentence ("" too when there is nothing of that name).
std::string ConfinedPath(const std::string& path, const std::string& folder, std::string& why);

}  // namespace vorlan::convert
