// render's display options, read through the viewer's option table: a flag of a table row, and --mode.
#pragma once

#include "ModelRender.h"
#include "ToolCommon.h"

#include <cstddef>

namespace vorlan::tool {

// Takes the display option at args[i] (and its value) into the request and returns true; false when args[i] is
// no display option. A --mode value that names no drawing mode is a UsageError.
bool TakeViewOption(const Arguments& args, size_t& i, RenderRequest& request);

}  // namespace vorlan::tool
