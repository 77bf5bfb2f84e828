// The option table that the window, the settings file, the scene and the tool all read.
#include "DisplayOptions.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace vorlan;

namespace {

// Two rows with one key, control, field or flag would read, show or set each other's state.
TEST(OptionTable, RowsNameDistinctKeysControlsFieldsFlagsAndPanelPlaces) {
    std::set<std::string> keys{std::string(kDrawingModeSection) + "/" + kDrawingModeKey};
    std::set<std::string> controls, flags{kDrawingModeToolOption};
    std::set<int> places;
    for (const SwitchOption& option : kSwitchOptions) {
        SCOPED_TRACE(option.Key);
        EXPECT_TRUE(keys.insert(std::string(option.Section) + "/" + option.Key).second);
        if (option.Control) {
            EXPECT_TRUE(controls.insert(option.Control).second);
            EXPECT_TRUE(places.insert(option.PanelPlace).second);
        }
        if (option.ToolFlag) {
            EXPECT_TRUE(flags.insert(option.ToolFlag).second);
        }
        EXPECT_NE(std::string(option.OnText), option.OffText);
        EXPECT_EQ(std::count_if(std::begin(kSwitchOptions), std::end(kSwitchOptions),
                                [&option](const SwitchOption& other) { return other.Field == option.Field; }),
                  1);
    }
    for (const DrawingMode& mode : kDrawingModes) EXPECT_TRUE(controls.insert(mode.Control).second) << mode.Control;
    // One box a place, top to bottom without a gap.
    EXPECT_EQ(*places.begin(), 0);
    EXPECT_EQ(*places.rbegin(), static_cast<int>(places.size()) - 1);
}

// The shell's completion is written by hand: every flag and drawing mode of the table must be among its words.
TEST(OptionTable, CompletionOffersEveryToolFlagAndDrawingMode) {
    const std::string script = testsupport::ReadFile(std::string(VORLAN_SAMPLES) + "/../data/completion/vorlan-model");
    ASSERT_FALSE(script.empty());
    // The words of one case branch (`label) ... ;;`).
    auto branch = [&script](const std::string& label) {
        const size_t start = script.find(label);
        if (start == std::string::npos) return std::string();
        return script.substr(start, script.find(";;", start) - start);
    };
    const std::string render = branch("render)");
    const std::string modes = branch(std::string(kDrawingModeToolOption) + ")");
    ASSERT_FALSE(render.empty());
    ASSERT_FALSE(modes.empty());
    auto hasWord = [](const std::string& text, const std::string& word) {
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const auto edge = [](char c) { return c == ' ' || c == '\'' || c == '\n' || c == '"'; };
            if (edge(text[at - 1]) && (at + word.size() == text.size() || edge(text[at + word.size()]))) return true;
        }
        return false;
    };
    EXPECT_TRUE(hasWord(render, kDrawingModeToolOption));
    for (const SwitchOption& option : kSwitchOptions) {
        if (option.ToolFlag) {
            EXPECT_TRUE(hasWord(render, option.ToolFlag)) << option.ToolFlag;
        }
    }
    for (const DrawingMode& mode : kDrawingModes) EXPECT_TRUE(hasWord(modes, mode.ToolName)) << mode.ToolName;
}

// The tool's messages name the modes from the table; the settings file's texts are compared with case.
TEST(OptionTable, DrawingModesByTextAndToolName) {
    EXPECT_EQ(DrawingModeToolNames(), "points, lines or fill");
    EXPECT_EQ(DrawingModeOfToolName("lines"), &kDrawingModes[1]);
    EXPECT_EQ(DrawingModeOfText("Lines"), &kDrawingModes[1]);
    EXPECT_EQ(DrawingModeOfText("fill"), nullptr);
    EXPECT_EQ(DrawingModeOfToolName("Fill"), nullptr);
}

}  // namespace
