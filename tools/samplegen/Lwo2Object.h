#pragma once

#include "Vec3.h"

#include <cstdint>
#include <string>
#include <vector>

// The content of an LWO2 object file as the sample generator describes it:
// layers of points and polygons with their vertex maps, image clips and
// surfaces with image texture blocks. Lwo2Writer turns it into bytes.

struct Lwo2Polygon
{
    std::vector<uint32_t> points;
    uint16_t surface = 0; // index into Lwo2Object::surfaces (the tag index)
};

// A per-point vertex map ("TXUV", "RGB " or "RGBA").
struct Lwo2VertexMap
{
    std::string type; // four characters
    std::string name;
    int dimension = 2;
    std::vector<uint32_t> points;
    std::vector<float> values; // `dimension` values per entry of `points`
};

struct Lwo2Layer
{
    std::string name;
    std::vector<Vec3> points;
    std::vector<Lwo2Polygon> polygons;
    std::vector<Lwo2VertexMap> maps;
};

// An image texture block of a surface.
struct Lwo2ImageBlock
{
    std::string channel = "COLR";
    uint16_t projection = 5;   // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 5 UV
    uint16_t axis = 0;         // 0 X, 1 Y, 2 Z
    uint16_t clip = 0;         // clip number, counted from 1
    Vec3 center{};
    Vec3 size{1, 1, 1};
    uint16_t widthWrap = 1;    // 0 reset, 1 repeat, 2 mirror, 3 edge
    uint16_t heightWrap = 1;
    std::string uvMap{};       // the TXUV map of a UV projection
    float opacity = 1;
};

struct Lwo2Surface
{
    std::string name{};
    Vec3 color{0.78431374f, 0.78431374f, 0.78431374f};
    float diffuse = 1;
    float luminosity = 0;
    float specularity = 0;
    float glossiness = 0.4f;
    float reflection = 0;
    float transparency = 0;
    float smoothingAngle = 0;   // radians; 0 writes no smoothing
    bool doubleSided = false;
    int reflectionOptions = -1; // RFOP, written when not negative
    uint16_t reflectionImage = 0; // RIMG clip number, written when not 0
    std::string vertexColorMap{}; // VCOL map ("RGB " type), written when named
    float vertexColorIntensity = 0;
    std::vector<Lwo2ImageBlock> blocks{};
};

struct Lwo2Object
{
    std::vector<Lwo2Layer> layers;       // layer i is written with number i
    std::vector<Lwo2Surface> surfaces;   // surface i is tag i
    std::vector<std::string> clips;      // clip i + 1 is a still image of that name
};
