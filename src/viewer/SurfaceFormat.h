// The GL surface that the drawing area asks for. The program and the window tests both make it the default
// before the application object and any widget exist, so that the tests draw into what users get.
#pragma once

#include <QSurfaceFormat>

namespace vorlan {

// A compatibility context (the drawing is GL 1.1 with display lists), 8 bits for each of red, green, blue and
// alpha, a 24-bit depth buffer for the depth test, double buffered.
QSurfaceFormat ViewerSurfaceFormat();

}  // namespace vorlan
