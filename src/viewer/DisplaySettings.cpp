#include "DisplaySettings.h"

#include "IniFile.h"
#include "KOLDlg.h"
#include "Platform.h"

namespace vorlan::viewer {

void DisplaySettings::Read(const platform::IniFile& ini) {
    auto text = [&ini](const char* section, const char* key, const std::string& defaultValue) {
        return platform::Trim(ini.ReadString(section, key, defaultValue));
    };
    SettingsValues& values = state_.Settings;
    // Each text is stored before its control is set: a control whose state changes runs its handler, which
    // puts the standard form of the new state in its place.
    values.BODPath = text("Path", "BODPath", "");
    values.TexturePath = text("Path", "TexturePath", "");
    values.BackgroundColor = ini.ReadInteger("Config", "BackgroundColor", kDefaultBackgroundColor);
    values.ModelType = text(kDrawingModeSection, kDrawingModeKey, kDefaultDrawingMode);
    view_.SetDrawingMode(DrawingModeOfText(values.ModelType));
    for (const SwitchOption& option : kSwitchOptions) {
        values.Text(option) = text(option.Section, option.Key, option.Text(option.Default));
        view_.SetSwitch(option, values.Text(option) == option.OnText);
    }
}

void DisplaySettings::Write(platform::IniFile& ini) const {
    const SettingsValues& values = state_.Settings;
    ini.WriteString("Path", "BODPath", values.BODPath);
    ini.WriteString("Path", "TexturePath", values.TexturePath);
    ini.WriteString("Config", "BackgroundColor", platform::IntToStr(values.BackgroundColor));
    ini.WriteString(kDrawingModeSection, kDrawingModeKey, values.ModelType);
    for (const SwitchOption& option : kSwitchOptions) ini.WriteString(option.Section, option.Key, values.Text(option));
}

void DisplaySettings::SwitchClick(const SwitchOption& option, bool on) {
    state_.View.*option.Field = on;
    if (option.SavesChange) state_.Settings.Text(option) = option.Text(on);
    if (option.ApplyState && view_.MakeCurrent()) option.ApplyState(state_.View);
    view_.Redraw();  // the frame reads the states of the boxes
}

void DisplaySettings::DrawingModeClick(const DrawingMode& mode) {
    state_.Settings.ModelType = mode.Text;
    if (view_.MakeCurrent()) ApplyDrawingMode(state_.Settings.ModelType);
    view_.Redraw();
}

void DisplaySettings::ChooseBackgroundColor() {
    state_.Settings.BackgroundColor = ExecuteColorDialog(&view_.Window(), state_.Settings.BackgroundColor);
    if (view_.MakeCurrent()) ApplyBackgroundColor(state_.Settings.BackgroundColor);
    view_.Redraw();
}

void DisplaySettings::ApplyToNewContext() const {
    ApplyBackgroundColor(state_.Settings.BackgroundColor);
    // Only the GL side of the handlers: the option texts keep the form the file gave them, and a drawing mode that
    // names none of the three keeps the filled default.
    ApplyOptionState(state_.View, state_.Settings.ModelType);
}

}  // namespace vorlan::viewer
