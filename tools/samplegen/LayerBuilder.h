#pragma once

#include "Lwo2Object.h"

#include <map>
#include <tuple>

// Adds geometry to an LWO2 layer: points shared by exact position, and
// polygons whose corner order makes their LightWave normal (the cross
// product of the first two edges) point the way the caller asks.
class LayerBuilder
{
public:
    explicit LayerBuilder(Lwo2Layer& layer) : layer(layer) {}

    uint32_t point(const Vec3& p);
    // A flat convex polygon facing `outward`; returns its index.
    uint32_t face(std::vector<Vec3> corners, const Vec3& outward, uint16_t surface);
    // A polygon over points already added, in the order given.
    uint32_t polygon(std::vector<uint32_t> points, uint16_t surface);
    // An axis-aligned box with its six faces facing out (or in).
    void box(const Vec3& min, const Vec3& max, uint16_t surface, bool inward = false);

    // Sets a value of a per-point map, creating the map on first use.
    void mapValue(const char* type, const std::string& name, uint32_t point, std::vector<float> values);

    // The LightWave normal of corners in this order (not normalised).
    static Vec3 normalOf(const std::vector<Vec3>& corners);

    Lwo2Layer& layer;

private:
    std::map<std::tuple<float, float, float>, uint32_t> known;
};
