// The window tests need one application object for the whole program, made with the surface format that the
// viewer's main() sets, before any widget, and with Qt's Russian texts.
#include "QtTranslation.h"
#include "SurfaceFormat.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    // Nothing the tests do may touch the configuration of the user running them.
    const std::string config = (std::filesystem::temp_directory_path() / "vorlan-viewer-test-config").string();
    std::filesystem::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const std::string data = (std::filesystem::temp_directory_path() / "vorlan-viewer-test-data").string();
    std::filesystem::create_directories(data);
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    QSurfaceFormat::setDefaultFormat(vorlan::ViewerSurfaceFormat());

    QApplication app(argc, argv);
    vorlan::viewer::InstallQtTranslation(app);  // as the viewer's main() does
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
