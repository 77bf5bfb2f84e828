/*
 * Builds Russian phrases that put a count before a noun: RussianPlural picks one of three noun
 * forms from the count's last two digits, and FoundModelsText and FrameTimeText join the number
 * with the form it picks.
 */
#include "RussianText.h"

#include <algorithm>
#include <cmath>

namespace vorlan::platform {

std::string_view RussianPlural(int64_t n, std::string_view one, std::string_view few, std::string_view many) {
    // The size's last two digits decide; computed on the remainder so that the smallest int64 has one.
    const int64_t lastTwo = n % 100 < 0 ? -(n % 100) : n % 100;
    const int64_t last = lastTwo % 10;
    // For example, 112 gives lastTwo 12 and so takes `many`, even though its last digit is 2.
    if (lastTwo >= 11 && lastTwo <= 14) return many;
    if (last == 1) return one;
    if (last >= 2 && last <= 4) return few;
    return many;
}

std::string FoundModelsText(int64_t count) {
    return "Найдено " + std::to_string(count) + " " + std::string(RussianPlural(count, "модель", "модели", "моделей"));
}

std::string FrameTimeText(double milliseconds, int64_t triangles) {
    // NaN, infinite, zero and negative times show as 0, and the cap keeps the cast to int64
    // defined.
    const double rounded = std::isfinite(milliseconds) && milliseconds > 0 ? std::round(milliseconds) : 0.0;
    return "Кадр " + std::to_string(static_cast<int64_t>(std::min(rounded, 1.0e12))) + " мс, " +
           std::to_string(triangles) + " " +
           std::string(RussianPlural(triangles, "треугольник", "треугольника", "треугольников"));
}

}  // namespace vorlan::platform
