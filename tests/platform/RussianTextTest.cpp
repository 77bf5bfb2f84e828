/*
 * Checks the Russian count phrases. The noun takes the form for one when the count ends in 1 but
 * not 11, and the form for two to four when it ends in 2, 3 or 4 but not 12 to 14. Any other count
 * takes the many form, and the sign is ignored. FrameTimeText rounds the time to whole
 * milliseconds and shows 0 for a negative or NaN time.
 */
#include "RussianText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace vorlan::platform;

TEST(RussianText, FoundModelsTakesTheFormOfItsCount) {
    struct Case {
        int64_t count;
        const char* text;
    };
    const Case cases[] = {
        {0, "Найдено 0 моделей"},     {1, "Найдено 1 модель"},      {2, "Найдено 2 модели"},
        {4, "Найдено 4 модели"},      {5, "Найдено 5 моделей"},     {11, "Найдено 11 моделей"},
        {12, "Найдено 12 моделей"},   {14, "Найдено 14 моделей"},   {21, "Найдено 21 модель"},
        {22, "Найдено 22 модели"},    {25, "Найдено 25 моделей"},   {101, "Найдено 101 модель"},
        {111, "Найдено 111 моделей"}, {112, "Найдено 112 моделей"}, {1002, "Найдено 1002 модели"},
        {-1, "Найдено -1 модель"},    {-12, "Найдено -12 моделей"},
    };
    // For example, 112 ends in 12 and so takes the many form although its last digit is 2, while
    // 1002 ends in 02 and takes the two-to-four form.
    for (const Case& c : cases) EXPECT_EQ(FoundModelsText(c.count), c.text) << c.count;
    // The remainder is taken without negating the smallest count first (-9223372036854775808 ends in 08).
    EXPECT_EQ(RussianPlural(std::numeric_limits<int64_t>::min(), "1", "2", "5"), "5");
    EXPECT_EQ(RussianPlural(std::numeric_limits<int64_t>::max(), "1", "2", "5"), "5");  // ...07
}

TEST(RussianText, FrameTimeRoundsToWholeMillisecondsAndNamesTheTriangles) {
    EXPECT_EQ(FrameTimeText(12.4, 8388608), "Кадр 12 мс, 8388608 треугольников");
    // Half a millisecond rounds up, so 49.5 shows as 50.
    EXPECT_EQ(FrameTimeText(49.5, 1), "Кадр 50 мс, 1 треугольник");
    EXPECT_EQ(FrameTimeText(0.2, 36), "Кадр 0 мс, 36 треугольников");
    EXPECT_EQ(FrameTimeText(1500.0, 200002), "Кадр 1500 мс, 200002 треугольника");
    // A clock that went wrong shows 0, not a huge or negative figure.
    EXPECT_EQ(FrameTimeText(-3.0, 0), "Кадр 0 мс, 0 треугольников");
    EXPECT_EQ(FrameTimeText(std::numeric_limits<double>::quiet_NaN(), 0), "Кадр 0 мс, 0 треугольников");
}
