// The text is split into lines as the loader splits it and every line goes through the loader's own parser
// (ModelLineReader), so a line that fails here fails in the viewer; unlike the loader, check goes on after a
// failure to find the rest. Texture files are looked at in the order the loader would load them.
#include "CheckModel.h"

#include "ConvertFiles.h"
#include "DrawnModel.h"
#include "ModelLines.h"
#include "ModelReading.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace vorlan::convert {

// Only problems marked Error count, so a report that holds nothing but warnings still loads
// cleanly.
bool CheckReport::LoadsCleanly() const { return Errors() == 0; }

size_t CheckReport::Errors() const {
    return static_cast<size_t>(
        std::count_if(Problems.begin(), Problems.end(), [](const Problem& p) { return p.Error; }));
}

namespace {

// A Checker runs once: reader_ carries the parse state from line to line, and Run moves report_
// out at its end.
class Checker {
public:
    explicit Checker(const std::string& textureFolder) : folder_(textureFolder) {}

    // Lines end at CR, at LF, or at a CR LF pair taken as one break. For example, "a\r\nb" is two
    // lines, while "a\r\rb" is three lines with an empty second line.
    CheckReport Run(std::string_view text) {
        const size_t nul = text.find('\0');
        // When there is no NUL, nul is npos and the substring is the whole text.
        const std::string_view readable = text.substr(0, nul);
        size_t lineNumber = 1;
        size_t at = 0;
        while (at < readable.size()) {
            size_t end = at;
            while (end < readable.size() && readable[end] != '\r' && readable[end] != '\n') ++end;
            // Once the end pair has been read, blank and comment lines pass in silence. The first
            // line with content is reported once and stops the loop, and no NUL report follows
            // because the reader has ended.
            if (reader_.Ended()) {
                // Blank lines and comments after the end lose nothing.
                if (ModelLineReader::HoldsContent(readable.substr(at, end - at))) {
                    Skipped(lineNumber,
                            "the model ended at the \"-99;\" pair above; this line and the ones after it "
                            "are never read");
                    break;
                }
            } else {
                Line(lineNumber, readable.substr(at, end - at));
            }
            // A last line without a line break ends the loop here. A text ending in a break ends
            // at the loop test instead, so no empty line past it is read.
            if (end == readable.size()) break;
            at = end + 1;
            if (readable[end] == '\r' && at < readable.size() && readable[at] == '\n') ++at;
            ++lineNumber;
        }
        // lineNumber is then the line where the NUL stands.
        if (nul != std::string_view::npos && !reader_.Ended())
            Skipped(lineNumber, "a NUL byte ends the text here; nothing after it is read");

        // Textures named by triangles are checked after the whole text, in the order they were
        // first named. Numbers without a slot were already warned about at their line. Texture
        // skips any file name already checked, so one that a MATERIAL line also names is reported
        // once.
        for (const auto& [number, line] : triangleTextures_)
            if (number < GetViewerLimits().TextureSlots) Texture(folder_ + std::to_string(number) + ".jpg", line);
        // A material counts as used when some triangle's Material value equals its index. The
        // warning goes to its MATERIAL line, which materialLines_ keeps by index.
        for (size_t i = 0; i < materialLines_.size(); ++i)
            if (!usedMaterials_.count(static_cast<int64_t>(i)))
                Warn(materialLines_[i], "unused-material",
                     "material " + std::to_string(i) + " (the " + Ordinal(i + 1) +
                         " MATERIAL line) is used by no triangle");
        std::stable_sort(report_.Problems.begin(), report_.Problems.end(),
                         [](const Problem& a, const Problem& b) { return a.Line < b.Line; });
        return std::move(report_);
    }

private:
    // 11 to 13 take "th" after any hundreds (11th, 112th); otherwise the last digit decides: 1st,
    // 22nd, 103rd, 4th.
    static std::string Ordinal(size_t n) {
        const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                             : n % 10 == 1                    ? "st"
                             : n % 10 == 2                    ? "nd"
                             : n % 10 == 3                    ? "rd"
                                                              : "th";
        return std::to_string(n) + suffix;
    }

    void Add(size_t line, bool error, const char* kind, std::string message) {
        report_.Problems.push_back({line, error, kind, std::move(message)});
    }
    void Warn(size_t line, const char* kind, std::string message) { Add(line, false, kind, std::move(message)); }
    void Skipped(size_t line, std::string message) { Warn(line, "skipped-line", std::move(message)); }

    void Line(size_t number, std::string_view line) {
        // A line beyond the loader's limit fails the load before anything in it counts, "VER" included.
        if (line.size() > kMaxLineBytes) {
            // The shift gives whole MiB, rounded down.
            Add(number, true, "long-line",
                "a line longer than " + std::to_string(kMaxLineBytes >> 20) + " MiB: the viewer refuses the file");
            return;
        }
        // The loader refuses the whole file for an upper-case "VER" anywhere in a line, comments included.
        if (line.find("VER") != std::string_view::npos) {
            Add(number, true, "version-line", "a version line (\"VER\"): the viewer refuses the whole file");
            return;
        }
        // Counting materials before and after the read gives every material this line adds this
        // line's number, so materialLines_ stays aligned with the material indices.
        const size_t materialsBefore = reader_.MaterialCount();
        const LineResult r = reader_.Read(line);
        for (size_t i = materialsBefore; i < reader_.MaterialCount(); ++i) materialLines_.push_back(number);

        if (!r.Error.empty()) {
            if (r.LimitError) {
                // Each distinct limit message is reported once, at the first line that reaches it,
                // however many lines pass the limit after it.
                if (limitsReported_.insert(r.Error).second) Add(number, true, "limit", r.Error);
            } else if (r.Kind == LineKind::Triangle && r.Error.rfind("Triangle uses vertex", 0) == 0) {
                Add(number, true, "missing-vertex", r.Error);
            } else {
                Add(number, true, "bad-number", r.Error);
            }
            // A line with an error adds nothing more: no texture check and no used material.
            return;
        }
        switch (r.Kind) {
            case LineKind::Text:
                Skipped(number, "text without any \";\" is not read (only \"/\" starts a comment)");
                break;
            case LineKind::Outside:
                Skipped(number, "numbers before the header line opens the vertices are not read");
                break;
            case LineKind::Material: {
                const int32_t slots = GetViewerLimits().TextureSlots;
                // The slot is chosen by r.Number, while the file checked is named by
                // r.TextureNumber. A number outside 0 to slots - 1 is warned about and its file is
                // never checked.
                if (r.Number >= 0 && r.Number < slots)
                    Texture(folder_ + std::to_string(r.TextureNumber) + ".jpg", number);
                else
                    Warn(number, "texture-slot",
                         "material number " + std::to_string(r.Number) + " has no texture slot (0 to " +
                             std::to_string(slots - 1) + "): its texture is never loaded");
                break;
            }
            case LineKind::Triangle:
                usedMaterials_.insert(r.TriangleMaterial);
                if (r.Degenerate) Warn(number, "degenerate-triangle", "the triangle has no area (its normal is zero)");
                // Only the first triangle that names each number is recorded, with its line. Later
                // ones break out before the slot warning, so that warning appears once per number.
                if (r.NamesTexture) {
                    const bool seen = std::any_of(triangleTextures_.begin(), triangleTextures_.end(),
                                                  [&](const auto& t) { return t.first == r.TriangleMaterial; });
                    if (seen) break;
                    triangleTextures_.emplace_back(r.TriangleMaterial, number);
                    if (r.TriangleMaterial >= GetViewerLimits().TextureSlots)
                        Warn(number, "texture-slot",
                             "texture number " + std::to_string(r.TriangleMaterial) +
                                 " has no texture slot: the triangles naming it are drawn without a texture");
                }
                break;
            default: break;
        }
    }

    // A texture file as the loader takes it: a missing one is drawn grey, one that is there must decode.
    void Texture(const std::string& fileName, size_t line) {
        // Each file name is checked once, so its problem sits at the first line that led to it.
        // lstat counts a link as present even when its target is missing, and such a file then
        // goes on to the decode check.
        if (!texturesSeen_.insert(fileName).second) return;
        struct stat info {};
        if (lstat(fileName.c_str(), &info) != 0) {
            Warn(line, "missing-texture", "texture file " + fileName + " is not there: the viewer draws it grey");
            return;
        }
        try {
            CheckTextureFile(fileName);
        } catch (const std::exception& error) {
            Add(line, true, "bad-texture", error.what());
        }
    }

    std::string folder_;
    ModelLineReader reader_;
    CheckReport report_;
    std::vector<size_t> materialLines_;                         // the line of each material, by index
    std::set<int64_t> usedMaterials_;                           // Material values of the triangles read
    std::vector<std::pair<int32_t, size_t>> triangleTextures_;  // texture numbers named, first line, in order
    // The texture file names already checked.
    std::set<std::string> texturesSeen_;
    // The limit messages already reported.
    std::set<std::string> limitsReported_;
};

}  // namespace

// A fresh Checker is made for each call, so no state carries over from one text to the next.
CheckReport CheckModelText(std::string_view text, const std::string& textureFolder) {
    return Checker(textureFolder).Run(text);
}

CheckReport CheckModelFile(const std::string& fileName, const std::string& textureFolder) {
    std::string text;
    try {
        if (IsPackageName(fileName)) {
            if (!UnpackPackageFile(fileName, text)) {
                CheckReport report;
                report.Problems.push_back(
                    {0, true, "package", "the package does not unpack: the viewer says \"Ошибка чтения файла!\""});
                return report;
            }
        } else {
            text = ReadWholeFile(fileName, GetViewerLimits().FileBytes,
                                 "The model file " + fileName + " is larger than " +
                                     std::to_string(GetViewerLimits().FileBytes) + " bytes");
        }
    } catch (const std::exception& error) {
        CheckReport report;
        report.Problems.push_back({0, true, "file", error.what()});
        return report;
    }
    return CheckModelText(text, textureFolder);
}

}  // namespace vorlan::convert
