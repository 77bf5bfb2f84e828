// The test programs' own tools: what a test changes in the process is put back exactly, also when it throws.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

constexpr const char* kName = "VORLAN_SCOPED_VARIABLE_TEST";

TEST(ScopedEnvironmentVariable, PutsBackTheValueOrTheAbsence) {
    // Starting from an absent variable means the outer guard must restore an absence, not a value.
    unsetenv(kName);
    {
        const testsupport::ScopedEnvironmentVariable set(kName, "one");
        EXPECT_STREQ(std::getenv(kName), "one");
        {
            // The inner guard removes the variable; leaving its scope must bring "one" back.
            const testsupport::ScopedEnvironmentVariable removed(kName, std::nullopt);
            EXPECT_EQ(std::getenv(kName), nullptr);
        }
        EXPECT_STREQ(std::getenv(kName), "one");
    }
    EXPECT_EQ(std::getenv(kName), nullptr) << "an unset variable stays unset, not empty";

    // An empty but set variable checks that the guard saves "" rather than treating it as no
    // variable.
    setenv(kName, "", 1);
    try {
        const testsupport::ScopedEnvironmentVariable set(kName, "two");
        throw std::runtime_error("a failing test");
    } catch (const std::runtime_error&) {
    }
    EXPECT_STREQ(std::getenv(kName), "") << "an empty variable stays set and empty";
    unsetenv(kName);
}

TEST(ScopedWorkingDirectory, PutsBackTheFolderWhenTheTestThrows) {
    const std::filesystem::path before = std::filesystem::current_path();
    testsupport::TempDir dir;
    try {
        const testsupport::ScopedWorkingDirectory inside(dir.path());
        // current_path gives a resolved path, which may differ from dir.path() when the temporary
        // folder is reached through a link.
        EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.path()));
        throw std::runtime_error("a failing test");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(std::filesystem::current_path(), before);
}

}  // namespace
