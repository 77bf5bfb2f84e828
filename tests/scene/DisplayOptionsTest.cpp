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

// The tool's messages name the modes from the table; the settings file's texts are compared with case.
TEST(OptionTable, DrawingModesByTextAndToolName) {
    EXPECT_EQ(DrawingModeToolNames(), "points, lines or fill");
    EXPECT_EQ(DrawingModeOfToolName("lines"), &kDrawingModes[1]);
    EXPECT_EQ(DrawingModeOfText("Lines"), &kDrawingModes[1]);
    EXPECT_EQ(DrawingModeOfText("fill"), nullptr);
    EXPECT_EQ(DrawingModeOfToolName("Fill"), nullptr);
}

}  // namespace
