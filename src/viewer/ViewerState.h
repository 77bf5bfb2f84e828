// What the window knows apart from its widgets: the folders, the background colour and the option texts as the
// settings file keeps them, the states of the display options, the camera, the dialog records and the model on
// show. The controllers change it; the window draws from it.
#pragma once

#include "LoadedModel.h"
#include "DisplayOptions.h"
#include "DrawingRules.h"
#include "KOLDlg.h"
#include "Scene.h"

#include <array>
#include <cstdint>
#include <string>

namespace vorlan::viewer {

// The folders, the background colour and the option texts as the settings file stores them.
struct SettingsValues {
    std::string BODPath;
    std::string TexturePath;
    int32_t BackgroundColor = kDefaultBackgroundColor;
    std::string ModelType = kDefaultDrawingMode;
    // The text of each row of kSwitchOptions, by its place there. Only saved: drawing reads ViewerState::View.
    std::array<std::string, kSwitchCount> Switches = DefaultTexts();

    std::string& Text(const SwitchOption& option) { return Switches[IndexOf(option)]; }
    const std::string& Text(const SwitchOption& option) const { return Switches[IndexOf(option)]; }

    static size_t IndexOf(const SwitchOption& option) { return static_cast<size_t>(&option - kSwitchOptions); }
    static std::array<std::string, kSwitchCount> DefaultTexts() {
        std::array<std::string, kSwitchCount> texts;
        for (size_t i = 0; i < kSwitchCount; ++i) texts[i] = kSwitchOptions[i].Text(kSwitchOptions[i].Default);
        return texts;
    }
};

struct ViewerState {
    SettingsValues Settings;
    ViewOptions View;  // the states the panel's boxes show
    CameraState Camera;
    // The viewport of the last projection, in device pixels (x, y, width, height).
    std::array<int, 4> Viewport{};
    TOpenSave ModelDialog;
    TOpenSave FolderDialog;
    // The model the window shows, with its textures and display list in the drawing area's context.
    LoadedModel Model;
};

}  // namespace vorlan::viewer
