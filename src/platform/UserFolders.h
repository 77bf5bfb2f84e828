// Where the user's own files live, by the XDG base directory rules. The file-type registration and the viewer's
// settings both ask here, so they always agree on the home.
#pragma once

#include <string>

namespace vorlan::platform {

// The user's home folder: $HOME when it holds an absolute path, else the password database's entry for the
// user; "" when neither gives one. Never a shared folder chosen on the user's behalf.
std::string HomeFolder();

enum class XdgBase {
    kConfig,  // $XDG_CONFIG_HOME, or ~/.config
    kData,    // $XDG_DATA_HOME, or ~/.local/share
};

// The base folder: the variable when it holds an absolute path (a relative one is invalid and ignored), else
// its place under HomeFolder(); "" when there is no home either.
std::string XdgBaseFolder(XdgBase base);

}  // namespace vorlan::platform
