#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What the statistics panel shows, as plain values the player gathers each
// frame.
struct StatisticsValues
{
    enum class View
    {
        SceneCamera,  // the first scene's current camera
        Examine,      // the user camera in examine mode
        FreeFlight,   // the user camera in free flight
    };

    View view = View::SceneCamera;
    // The camera's number (its index + 1) and name; a null name means there
    // is no active meta, scene or camera to read, shown as "–".
    int32_t cameraNumber = 0;
    const char* cameraName = nullptr;
    double time = 0.0;  // seconds of presentation time
    uint64_t polygons = 0;
    double fps = 0.0;
    // The start time of the active meta's ninth scene, from which the German
    // text counts frames at 30 per second; without a ninth scene the frame
    // line is left out.
    std::optional<double> frameStart;
};

// The statistics text in `language` (LANGUAGE_GERMAN or LANGUAGE_ENGLISH)
// into `out`, replacing what it held:
//   "Camera 1: Cam\n\nTime: 2.5\nPolygons: 0\nFPS: 0"
// German adds "\nFrame: " and (time − frameStart) × 30. Numbers are written
// as "%.8g" does with '.' for the decimal point whatever the locale. Once
// `out` has grown to the text's size, no call allocates.
void formatStatistics(const StatisticsValues& values, uint16_t language, std::string& out);
