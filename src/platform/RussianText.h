// Russian texts that change with a number: the noun after a count takes one of three forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorlan::platform {

// The form of a noun after the count n: `one` after 1, 21, 31 ... (but not 11), `few` after 2-4, 22-24 ... (but
// not 12-14), `many` after everything else (0, 5-20, 25-30 ...). Negative counts take the form of their size.
std::string_view RussianPlural(int64_t n, std::string_view one, std::string_view few, std::string_view many);

// "Найдено 1 модель", "Найдено 2 модели", "Найдено 5 моделей".
std::string FoundModelsText(int64_t count);

// The frame time overlay: "Кадр 12 мс, 1234567 треугольников", the time rounded to whole milliseconds.
std::string FrameTimeText(double milliseconds, int64_t triangles);

}  // namespace vorlan::platform
