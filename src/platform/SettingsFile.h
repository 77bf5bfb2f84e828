// Where the viewer keeps its settings, and how it saves them without trusting a place that others can change.
#pragma once

#include "IniFile.h"

#include <functional>
#include <string>

namespace vorlan::platform {

// Beside the program as <program>.ini when the program's folder is the user's own to write (see PrivateFolder);
// else <config>/vorlan-viewer/vorlan-viewer.ini in XdgBaseFolder(kConfig). "" when neither gives a place: no
// shared folder stands in, and the settings are then read as defaults and not saved.
std::string DefaultSettingsPath(const std::string& programPath);

// A folder where the user's files cannot be changed by anybody else: it belongs to the user (or to root) and not
// every user may write it. "" when it is, else the reason.
std::string WhyNotPrivate(const std::string& folder);

// Reads the settings file, lets `edit` change it and saves it, every other line kept. Missing folders are made,
// for the user only. The file is left as it is and false returned, with one line for the user in `why`, when
// there is no path, when the existing file cannot be read (its other content would be lost), when the folder is
// not private, and when AtomicFileWriter refuses the file (read-only, a link it may not follow).
bool UpdateSettingsFile(const std::string& path, const std::function<void(IniFile&)>& edit, std::string& why);

}  // namespace vorlan::platform
