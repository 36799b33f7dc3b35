#pragma once

#include <cmath>
#include <cstdint>

// The renderer's view values that nodes read when they build projections and
// viewports, and the focal length a camera writes. The renderer owns one and
// nodes reach it through `Node::view`; the defaults are the renderer's
// values at start-up.
struct ViewSettings
{
    // Size in pixels of the target being drawn into.
    int32_t renderWidth = 512;
    int32_t renderHeight = 512;
    // The target's height per width, times 100.
    float aspectPercent = 75.0f;
    // Cylindrical view angle in degrees; 0 for a flat view.
    float cylindricalAngle = 0.0f;
    // Fields of view in degrees: 2·atan(1/2.4) and 2·atan(1/3.2).
    float fieldOfViewH = static_cast<float>(std::atan2(1.0, 2.4) * 114.59155902616465);
    float fieldOfViewV = static_cast<float>(std::atan2(1.0, 3.2) * 114.59155902616465);
    float focalLength = 100.0f;
    float referenceFocalLength = 100.0f;
    bool fixedFunction = true;
    // Stereo eye of the pass being drawn: 0 left, 1 right, 2 and 3 the halves
    // of a side-by-side frame, anything else mono.
    int32_t currentEye = -1;
    // Scales the projection shift of the eyes (and the eye offset).
    float stereoDepth = 1.0f;
    // Scales the eye offset of the camera position.
    float stereoExtrusion = 4.0f;
};
