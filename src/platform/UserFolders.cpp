/*
 * Finds the user's home and XDG base folders from environment variables, accepting only absolute
 * values, with the password database as the home's fallback; XdgBaseFolder builds on HomeFolder.
 */
#include "UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vorlan::platform {

namespace {

std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string PasswordHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // When sysconf gives no limit (-1), a 16 KiB buffer is used.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] != '/')
        return std::string();
    return found->pw_dir;
}

}  // namespace

std::string HomeFolder() {
    std::string home = AbsoluteVariable("HOME");
    return home.empty() ? PasswordHome() : home;
}

std::string XdgBaseFolder(XdgBase base) {
    const bool config = base == XdgBase::kConfig;
    std::string folder = AbsoluteVariable(config ? "XDG_CONFIG_HOME" : "XDG_DATA_HOME");
    if (!folder.empty()) return folder;
    const std::string home = HomeFolder();
    if (home.empty()) return std::string();
    // A slash is added only when home lacks one: "/" gives "/.config", and "/home/u" gives
    // "/home/u/.config".
    return home + (home.back() == '/' ? "" : "/") + (config ? ".config" : ".local/share");
}

}  // namespace vorlan::platform
