// A model text read line by line as the loader reads it, telling what each line did: for `check`, which goes
// on past the first error where the loader stops. Implemented in ModelAccess.cpp with the loader's own
// parser, so that it cannot disagree with the viewer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vorlan::convert {

enum class LineKind {
    Empty,  // nothing but blanks or a comment
    Text,   // text without any ";": ignored
    Material,
    Header,     // one number: opens the vertices
    VertexEnd,  // -1;-1;-1;
    EndMarker,  // a "-99;" line among the triangles
    Vertex,
    Triangle,
    Outside,  // numbers where no section is open: ignored
};

struct LineResult {
    LineKind Kind = LineKind::Empty;
    std::string Error;             // the loader's error for the line; "" when it has none
    bool LimitError = false;       // the error is one of the size limits
    int32_t Number = 0;            // material lines: the material's number
    int32_t TextureNumber = 0;     // material lines: its texture number
    int32_t TriangleMaterial = 0;  // triangle lines: the Material value
    bool NamesTexture = false;     // triangle lines: the value was a texture number when the line was read
    bool Degenerate = false;       // triangle lines: the normal is zero
};

class ModelLineReader {
public:
    ModelLineReader();
    ~ModelLineReader();
    ModelLineReader(const ModelLineReader&) = delete;
    ModelLineReader& operator=(const ModelLineReader&) = delete;

    // One line without its line break. Version lines never reach the parser: the caller deals with them.
    LineResult Read(std::string_view line);
    // The model has ended at a "-99;" pair: the loader reads no further line.
    bool Ended() const;
    size_t MaterialCount() const;
    // The line holds something the parser would look at: not only blanks and a comment.
    static bool HoldsContent(std::string_view line);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vorlan::convert
