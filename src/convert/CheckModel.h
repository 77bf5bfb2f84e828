// check: every problem of a model file, each at its line, and whether the viewer would load the file cleanly.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorlan::convert {

struct Problem {
    size_t Line = 0;     // 1 on; 0 for the file as a whole
    bool Error = false;  // true: the viewer's load fails (or refuses the file); false: it loads, but see
    std::string Kind;    // a short stable name: "bad-number", "missing-texture", ...
    std::string Message;
};

struct CheckReport {
    std::vector<Problem> Problems;  // in line order
    bool LoadsCleanly() const;
    size_t Errors() const;
};

// A ".bod" or ".pbd" file with its textures in textureFolder (ends with "/").
CheckReport CheckModelFile(const std::string& fileName, const std::string& textureFolder);
// A model text; textures in textureFolder.
CheckReport CheckModelText(std::string_view text, const std::string& textureFolder);

}  // namespace vorlan::convert
