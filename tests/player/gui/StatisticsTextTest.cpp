/*
 * Compares the complete statistics text with expected strings, in German and English, for a
 * camera, no camera and the two other view modes. The number tests cover the eight significant
 * digits and a locale with a decimal comma. The last test refills one string again and again to
 * check that its buffer stays in place.
 */
#include "TestSupport.h"
#include "foundation/String.h"
#include "player/LocalizedString.h"
#include "player/gui/StatisticsText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Fields left alone keep their defaults, which the expected texts show as the camera view with
// zero polygons, zero FPS and no frame line.
StatisticsValues sceneCamera()
{
    StatisticsValues v;
    v.cameraNumber = 1;
    v.cameraName = "Cam";
    v.time = 2.5;
    return v;
}

std::string format(const StatisticsValues& v, uint16_t language)
{
    // Starts with other content, so a formatter that appended to the string would fail each
    // comparison.
    std::string out = "old text";
    formatStatistics(v, language, out);
    return out;
}
}

TEST(StatisticsText, ExactTextsInBothLanguages)
{
    StatisticsValues ninth = sceneCamera();
    // The German text turns this into a frame number at 30 per second: (2.5 - 1.0) * 30 = 45. The
    // English text has no such line.
    ninth.frameStart = 1.0;
    StatisticsValues none;
    none.time = 0.25;
    // One more than 32 bits can hold, so a narrowed count would print 0.
    none.polygons = 4294967296u;
    // Rounds to 59.123457, eight significant digits.
    none.fps = 59.123456789;
    none.frameStart = 0.0;  // a frame base without a camera still counts
    StatisticsValues examine = sceneCamera();
    examine.view = StatisticsValues::View::Examine;
    StatisticsValues flight = sceneCamera();
    flight.view = StatisticsValues::View::FreeFlight;
    flight.time = 1e-9;
    flight.fps = 1e21;

    const struct
    {
        // The rows that call sceneCamera() bind this reference to a temporary. Brace
        // initialisation of the array extends its life to that of `cases`.
        const StatisticsValues& values;
        uint16_t language;
        const char* text;
    } cases[] = {
        {sceneCamera(), LANGUAGE_ENGLISH, "Camera 1: Cam\n\nTime: 2.5\nPolygons: 0\nFPS: 0"},
        {ninth, LANGUAGE_ENGLISH, "Camera 1: Cam\n\nTime: 2.5\nPolygons: 0\nFPS: 0"},
        {ninth, LANGUAGE_GERMAN, "Kamera 1: Cam\n\nZeit: 2.5\nPolygone: 0\nFPS: 0\nFrame: 45"},
        {sceneCamera(), LANGUAGE_GERMAN, "Kamera 1: Cam\n\nZeit: 2.5\nPolygone: 0\nFPS: 0"},
        {none, LANGUAGE_GERMAN,
         "Kamera \xE2\x80\x93\n\nZeit: 0.25\nPolygone: 4294967296\nFPS: 59.123457\nFrame: 7.5"},
        {none, LANGUAGE_ENGLISH, "Camera \xE2\x80\x93\n\nTime: 0.25\nPolygons: 4294967296\nFPS: 59.123457"},
        {examine, LANGUAGE_GERMAN, "Examine&Edit-Modus\n\nZeit: 2.5\nPolygone: 0\nFPS: 0"},
        {examine, LANGUAGE_ENGLISH, "Examine&Edit Mode\n\nTime: 2.5\nPolygons: 0\nFPS: 0"},
        {flight, LANGUAGE_GERMAN, "Freiflugmodus\n\nZeit: 1e-09\nPolygone: 0\nFPS: 1e+21"},
        {flight, LANGUAGE_ENGLISH, "Free-Flight Mode\n\nTime: 1e-09\nPolygons: 0\nFPS: 1e+21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format(c.values, c.language), c.text);
}

TEST(StatisticsText, NumbersKeepTheirPointInAGermanLocale)
{
    // This locale writes a comma as its decimal sign, and printf-style functions follow it; the
    // statistics must not. Systems without the locale skip the test.
    ScopedLocale german("de_DE.UTF-8");
    if (!german.ok())
        GTEST_SKIP() << "no German locale";
    StatisticsValues v = sceneCamera();
    v.time = 1234.5678;
    v.fps = 0.5;
    EXPECT_EQ(format(v, LANGUAGE_ENGLISH), "Camera 1: Cam\n\nTime: 1234.5678\nPolygons: 0\nFPS: 0.5");
}

TEST(StatisticsText, MatchesPrintfsEightDigits)
{
    // The values cross the points where %.8g changes its form: 12345678 stays whole, 123456789
    // becomes 1.2345679e+08, 0.0001 stays plain and 0.00001 becomes 1e-05. Negative zero, NaN and
    // infinity are included.
    for (double x : {0.0, -0.0, 1.0 / 3.0, 123456789.0, 12345678.0, 0.0001, 0.00001, 2.5e300, -7.25, double(NAN), double(INFINITY)})
    {
        StatisticsValues v = sceneCamera();
        v.time = x;
        const std::string expected = "Camera 1: Cam\n\nTime: " + std::string(formatStatic("%.8g", x)) +
                                     "\nPolygons: 0\nFPS: 0";
        EXPECT_EQ(format(v, LANGUAGE_ENGLISH), expected) << x;
    }
}

TEST(StatisticsText, ARefilledTextKeepsItsBuffer)
{
    std::string out;
    StatisticsValues v = sceneCamera();
    v.frameStart = 0.0;
    // This first call may allocate; the address is taken after it.
    formatStatistics(v, LANGUAGE_GERMAN, out);
    const char* buffer = out.data();
    for (int frame = 0; frame < 100; ++frame)
    {
        // Most of these times print longer than the first text's, such as 0.033333333 for frame 1,
        // so the string needs spare room from the start.
        v.time = frame / 30.0;
        v.fps = 60 - frame * 0.01;
        v.polygons = uint64_t(frame) * 1000;
        formatStatistics(v, LANGUAGE_GERMAN, out);
        ASSERT_EQ(out.data(), buffer) << "no new buffer once warm";
    }
}
