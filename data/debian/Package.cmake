# The Debian package: `cmake --build build --target package` runs CPack's DEB generator over the install rules of
# every folder, with /usr as the prefix. Included from the top folder, where CPack must be.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vorlan-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vorlan Model viewer developers")
set(CPACK_PACKAGE_CONTACT "The Vorlan Model viewer developers <vorlan-viewer@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for 3D models in the Vorlan format")
# CPack indents these lines and turns the empty one into Debian's " ." paragraph break.
set(CPACK_PACKAGE_DESCRIPTION
"Shows 3D models in the Vorlan format, .bod text models and .pbd packed
models, with their JPEG textures. The model turns with the mouse and is
drawn as points, lines or filled triangles, with textures, transparency, an
additive glow and the materials' own colours. Model files open in the viewer
with a double click and show as pictures in file managers. The window speaks
Russian.

The command-line tool vorlan-model works without a window: it prints what
a model holds (as text or JSON), draws pictures and thumbnails of one model
or of a whole folder, converts models to glTF, OBJ, STL, PLY, 3MF and
COLLADA and back from those formats, packs and unpacks packages, and checks
a model file for every problem at its line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debugging information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/vorlan-viewer/vorlan-viewer)
# Depends: worked out by dpkg-shlibdeps from the libraries the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without it a Wayland session still shows the viewer, through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
# One script serves as postinst and postrm: both refresh the desktop's caches.
foreach(script postinst postrm)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/maintainer-script ${PROJECT_BINARY_DIR}/debian/${script} COPYONLY)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/${script})
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
