// The line of a model text that a load error comes from, for the places that show an error with its context:
// the viewer's error box and the info and dump commands of vorlan-model.
#pragma once

#include "BODLoader.h"

#include <cstdint>
#include <exception>

namespace vorlan {

// True once ModelErrorLine reports the lines that ModelError carries; the tests of the error context expect
// the real line numbers from then on.
inline constexpr bool kModelErrorsCarryLines = false;

// The line (counted from 1) of the model text at which the load failed; 0 for an error that comes from no line
// (a file that cannot be opened, a texture file) and for any error that is not a ModelError.
inline int32_t ModelErrorLine(const std::exception& error) {
    // The one place that learns the line from the error. When ModelError carries it, this becomes:
    //   const auto* modelError = dynamic_cast<const ModelError*>(&error);
    //   return modelError ? modelError->LineNumber() : 0;
    // and kModelErrorsCarryLines above becomes true.
    (void)error;
    return 0;
}

}  // namespace vorlan
