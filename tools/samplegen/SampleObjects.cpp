/*
 * Builds the sample scene objects in code: floor, crystal, ring and pipe, monitor, title card,
 * tunnel and two sets of block letters. Each builder sets up its surfaces and any clips, then adds
 * geometry to the layers and returns the finished Lwo2Object. Polygons refer to surfaces by index
 * from 0, image blocks to clips by number from 1, so the order of both lists matters.
 * tunnelCentre() and letterCentre() give positions from the formulas and constants the geometry is
 * built with, so they have to change together.
 */
#include "SampleObjects.h"

#include "BlockLetters.h"
#include "LayerBuilder.h"
#include "PixelFont.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr float PI = 3.14159265358979f;
constexpr float LETTER_PIXEL = 0.16f;
constexpr float LETTER_DEPTH = 0.3f;
constexpr float LETTER_BASELINE = 0.2f;
constexpr float LETTER_FRONT = 14.0f;

float degrees(float d)
{
    return d * PI / 180;
}

Vec3 centroid(const std::vector<Vec3>& corners)
{
    Vec3 c;
    for (const Vec3& p : corners)
        c = c + p;
    return c * (1.0f / static_cast<float>(corners.size()));
}

// A polygon facing away from `inside`.
void faceAwayFrom(LayerBuilder& b, const std::vector<Vec3>& corners, const Vec3& inside, uint16_t surface)
{
    b.face(corners, centroid(corners) - inside, surface);
}

// Angle 0 lies on +z and a quarter turn on +x: radius 0.5 at PI / 2 gives (0.5, y, 0). A negative
// radius gives the opposite point, which tube() uses for normals pointing inwards.
Vec3 onCircle(float radius, float angle, float y)
{
    return {radius * std::sin(angle), y, radius * std::cos(angle)};
}

Lwo2ImageBlock uvBlock(uint16_t clip, const char* map, uint16_t wrap = 1)
{
    return {.projection = 5, .clip = clip, .widthWrap = wrap, .heightWrap = wrap, .uvMap = map};
}
}

Lwo2Object SampleObjects::floor()
{
    Lwo2Object o;
    o.clips = {"checker.bmp"};
    o.surfaces = {{.name = "Floor",
                   .color = {0.9f, 0.9f, 0.95f},
                   .diffuse = 0.85f,
                   .specularity = 0.25f,
                   .glossiness = 0.35f,
                   .reflection = 0.3f,
                   .reflectionOptions = 0, // a planar mirror
                   .blocks = {{.projection = 0, .axis = 1, .clip = 1, .size = {6, 6, 6}}}}};

    o.layers.resize(1);
    o.layers[0].name = "Floor";
    LayerBuilder b(o.layers[0]);
    constexpr float HALF = 12, STEP = 2;
    // The mirror's plane is taken from the first three points, its normal
    // (p0 - p1) x (p0 - p2) pointing up to the side that is reflected.
    b.point({-HALF, 0, -HALF});
    b.point({-HALF, 0, -HALF + STEP});
    b.point({-HALF + STEP, 0, -HALF});
    for (float x = -HALF; x < HALF; x += STEP)
        for (float z = -HALF; z < HALF; z += STEP)
            b.face({{x, 0, z}, {x, 0, z + STEP}, {x + STEP, 0, z + STEP}, {x + STEP, 0, z}}, {0, 1, 0}, 0);
    // With the points above, p0 - p1 is (0, 0, -2) and p0 - p2 is (-2, 0, 0); their cross product
    // is (0, 4, 0), so n.y is 4. The check catches a changed order that would turn the plane over.
    const Vec3 n = (o.layers[0].points[0] - o.layers[0].points[1]).cross(o.layers[0].points[0] - o.layers[0].points[2]);
    if (n.y <= 0)
        throw std::logic_error("the floor's mirror plane faces down");
    return o;
}

Lwo2Object SampleObjects::crystal()
{
    Lwo2Object o;
    o.clips = {"envmap.jpg"};
    o.surfaces = {{.name = "Crystal",
                   .color = {0.55f, 0.85f, 1.0f},
                   .diffuse = 0.6f,
                   .luminosity = 0.1f,
                   .specularity = 0.9f,
                   .glossiness = 0.8f,
                   .reflection = 0.25f,
                   .transparency = 0.35f,
                   .smoothingAngle = degrees(50),
                   .reflectionOptions = 2, // a spherical reflection map
                   .reflectionImage = 1}};

    o.layers.resize(1);
    o.layers[0].name = "Crystal";
    LayerBuilder b(o.layers[0]);
    // Eight sides turn by 45 degrees each, below the smoothing angle of 50 degrees, so the shading
    // can run smoothly round the band. Six sides would turn by 60 degrees and show their edges.
    constexpr int SIDES = 8;
    const Vec3 top{0, 1.15f, 0}, bottom{0, -0.95f, 0};
    for (int i = 0; i < SIDES; ++i)
    {
        const float a0 = 2 * PI * i / SIDES, a1 = 2 * PI * (i + 1) / SIDES;
        const Vec3 u0 = onCircle(0.5f, a0, 0.3f), u1 = onCircle(0.5f, a1, 0.3f);
        const Vec3 l0 = onCircle(0.5f, a0, -0.3f), l1 = onCircle(0.5f, a1, -0.3f);
        // The origin lies inside this convex shape, so facing away from it turns the polygons
        // outwards whatever order their corners are listed in.
        faceAwayFrom(b, {top, u0, u1}, Vec3{}, 0);
        faceAwayFrom(b, {u0, l0, l1, u1}, Vec3{}, 0);
        faceAwayFrom(b, {bottom, l0, l1}, Vec3{}, 0);
    }
    return o;
}

Lwo2Object SampleObjects::tube()
{
    Lwo2Object o;
    const Lwo2Surface gold{.name = "Gold",
                           .color = {1.0f, 0.75f, 0.3f},
                           .diffuse = 0.8f,
                           .specularity = 0.8f,
                           .glossiness = 0.6f,
                           .smoothingAngle = degrees(60)};
    Lwo2Surface steel = gold;
    steel.name = "Steel";
    steel.color = {0.6f, 0.65f, 0.75f};
    o.surfaces = {gold, steel};
    // Both layers exist before a builder is attached to one, because growing the vector later
    // could move the layer being filled.
    o.layers.resize(2);

    o.layers[0].name = "Ring";
    LayerBuilder ring(o.layers[0]);
    constexpr int AROUND = 40, ACROSS = 8;
    constexpr float MAJOR = 1.3f, MINOR = 0.07f;
    // i runs round the ring and j round its cross-section; at their full counts both come back to
    // the start. torus(0, 0) is (0, 0, 1.37), on the outer edge.
    auto torus = [&](int i, int j) {
        const float a = 2 * PI * i / AROUND, c = 2 * PI * j / ACROSS;
        const float r = MAJOR + MINOR * std::cos(c);
        return Vec3{r * std::sin(a), MINOR * std::sin(c), r * std::cos(a)};
    };
    for (int i = 0; i < AROUND; ++i)
        for (int j = 0; j < ACROSS; ++j)
        {
            // The reference point lies on the centre line of the tube beside the quad, so "away"
            // means out of the tube. The ring's centre would not do: quads on the inner side would
            // face into the tube.
            const float mid = 2 * PI * (i + 0.5f) / AROUND;
            faceAwayFrom(ring, {torus(i, j), torus(i + 1, j), torus(i + 1, j + 1), torus(i, j + 1)},
                         onCircle(MAJOR, mid, 0), 0);
        }

    o.layers[1].name = "Pipe";
    LayerBuilder pipe(o.layers[1]);
    constexpr int SIDES = 24;
    constexpr float OUTER = 0.3f, INNER = 0.24f, HEIGHT = 3.0f;
    for (int i = 0; i < SIDES; ++i)
    {
        // Each step adds four quads: outer wall, inner wall, top rim and bottom rim. `mid` points
        // through the middle of the segment, and its reverse, from radius -1, makes the inner wall
        // face the axis.
        const float a0 = 2 * PI * i / SIDES, a1 = 2 * PI * (i + 1) / SIDES, mid = (a0 + a1) / 2;
        pipe.face({onCircle(OUTER, a0, 0), onCircle(OUTER, a1, 0), onCircle(OUTER, a1, HEIGHT), onCircle(OUTER, a0, HEIGHT)},
                  onCircle(1, mid, 0), 1);
        pipe.face({onCircle(INNER, a0, 0), onCircle(INNER, a1, 0), onCircle(INNER, a1, HEIGHT), onCircle(INNER, a0, HEIGHT)},
                  onCircle(-1, mid, 0), 1);
        pipe.face({onCircle(INNER, a0, HEIGHT), onCircle(INNER, a1, HEIGHT), onCircle(OUTER, a1, HEIGHT),
                    onCircle(OUTER, a0, HEIGHT)},
                  {0, 1, 0}, 1);
        pipe.face({onCircle(INNER, a0, 0), onCircle(INNER, a1, 0), onCircle(OUTER, a1, 0), onCircle(OUTER, a0, 0)},
                  {0, -1, 0}, 1);
    }
    return o;
}

Lwo2Object SampleObjects::monitor()
{
    Lwo2Object o;
    o.clips = {"static.jpg"};
    o.surfaces = {{.name = "Case", .color = {0.18f, 0.19f, 0.22f}, .specularity = 0.5f, .glossiness = 0.5f},
                  {.name = "Screen",
                   .color = {1, 1, 1},
                   .diffuse = 0.2f,
                   .luminosity = 1.0f,
                   .blocks = {uvBlock(1, "ScreenUV", 3)}}};

    o.layers.resize(1);
    o.layers[0].name = "Monitor";
    LayerBuilder b(o.layers[0]);
    b.box({-1.25f, 0.55f, -0.25f}, {1.25f, 2.25f, 0.55f}, 0);
    b.box({-0.12f, 0.1f, 0.05f}, {0.12f, 0.55f, 0.3f}, 0);
    b.box({-0.55f, 0, -0.2f}, {0.55f, 0.1f, 0.45f}, 0);
    // The screen floats just before the case. Its UV map puts v = 0 at the
    // top edge: render targets keep their rows top-down, so the picture of
    // the scene rendered into it stands upright. The picture shown before
    // that is symmetric top to bottom.
    const float left = -1.05f, right = 1.05f, bottom = 0.75f, top = 2.05f, z = -0.26f;
    // The case front is at z = -0.25, so the gap is 0.01; in one plane the two surfaces would
    // compete for the same depth.
    b.face({{left, top, z}, {right, top, z}, {right, bottom, z}, {left, bottom, z}}, {0, 0, -1}, 1);
    for (const auto& [p, u, v] : {std::tuple{Vec3{left, top, z}, 0.f, 0.f}, std::tuple{Vec3{right, top, z}, 1.f, 0.f},
                                  std::tuple{Vec3{right, bottom, z}, 1.f, 1.f}, std::tuple{Vec3{left, bottom, z}, 0.f, 1.f}})
        b.mapValue("TXUV", "ScreenUV", b.point(p), {u, v});
    return o;
}

Lwo2Object SampleObjects::titleCard()
{
    Lwo2Object o;
    o.clips = {"title.jpg", "burst.jpg"};
    for (const auto& [name, clip] : {std::pair{"Title", 1}, std::pair{"Back", 2}})
        o.surfaces.push_back({.name = name,
                              .color = {1, 1, 1},
                              .diffuse = 0.6f,
                              .luminosity = 0.7f,
                              .blocks = {uvBlock(static_cast<uint16_t>(clip), "CardUV")}});
    o.surfaces.push_back({.name = "Edge", .color = {1.0f, 0.75f, 0.3f}, .specularity = 0.7f, .glossiness = 0.5f});

    o.layers.resize(1);
    o.layers[0].name = "Card";
    LayerBuilder b(o.layers[0]);
    constexpr float W = 2.0f, H = 1.0f, D = 0.04f;
    // Pictures load bottom row first, so v = 0 is the picture's bottom edge.
    b.face({{-W, -H, -D}, {W, -H, -D}, {W, H, -D}, {-W, H, -D}}, {0, 0, -1}, 0);
    b.face({{-W, -H, D}, {W, -H, D}, {W, H, D}, {-W, H, D}}, {0, 0, 1}, 1);
    for (float x : {-W, W})
        for (float y : {-H, H})
        {
            b.mapValue("TXUV", "CardUV", b.point({x, y, -D}), {(x + W) / (2 * W), (y + H) / (2 * H)});
            // The back is seen from the other side, so u runs against x: x = -2 gives u = 1 and x
            // = 2 gives 0, or its picture would appear mirrored. Front and back points differ in
            // z, so one map serves both.
            b.mapValue("TXUV", "CardUV", b.point({x, y, D}), {(W - x) / (2 * W), (y + H) / (2 * H)});
        }
    b.face({{-W, H, -D}, {W, H, -D}, {W, H, D}, {-W, H, D}}, {0, 1, 0}, 2);
    b.face({{-W, -H, -D}, {W, -H, -D}, {W, -H, D}, {-W, -H, D}}, {0, -1, 0}, 2);
    b.face({{-W, -H, -D}, {-W, H, -D}, {-W, H, D}, {-W, -H, D}}, {-1, 0, 0}, 2);
    b.face({{W, -H, -D}, {W, H, -D}, {W, H, D}, {W, -H, D}}, {1, 0, 0}, 2);
    return o;
}

// The line sways up to 2 units sideways over a length of 40 and 0.6 up and down over 20: z = 5
// gives about (1.41, 0.6, 5). tunnel() uses it for the rings and again for the axis between them.
Vec3 SampleObjects::tunnelCentre(float z)
{
    return {2.0f * std::sin(2 * PI * z / 40), 0.6f * std::sin(2 * PI * z / 20), z};
}

Lwo2Object SampleObjects::tunnel()
{
    Lwo2Object o;
    o.clips = {"tiles.bmp"};
    o.surfaces = {{.name = "TunnelWall",
                   .color = {1, 1, 1},
                   .diffuse = 0.9f,
                   .luminosity = 0.25f,
                   .specularity = 0.3f,
                   .glossiness = 0.4f,
                   .vertexColorMap = "TunnelRGB",
                   .vertexColorIntensity = 0.7f,
                   .blocks = {uvBlock(1, "TunnelUV")}}};

    o.layers.resize(1);
    o.layers[0].name = "Tunnel";
    Lwo2Layer& layer = o.layers[0];
    LayerBuilder b(layer);
    constexpr int RINGS = 81, SIDES = 16;
    constexpr float START = -10, STEP = 1.25f, RADIUS = 2.0f;
    // Points are added ring by ring without sharing, with the first side
    // repeated at the end of each ring, so the UV seam gets its own points.
    for (int r = 0; r < RINGS; ++r)
    {
        const float z = START + r * STEP;
        const Vec3 c = tunnelCentre(z);
        // The colour cycle repeats after 27 rings. The three cosines are a third of a cycle apart
        // and give 0.1 to 1 before `stripe` dims the rings whose number is not a multiple of 8;
        // ring 0 has red 1, green and blue 0.325.
        const float hue = static_cast<float>(r) / 27.0f;
        const float stripe = (r % 8 == 0) ? 1.0f : 0.75f;
        const float red = stripe * (0.55f + 0.45f * std::cos(2 * PI * hue));
        const float green = stripe * (0.55f + 0.45f * std::cos(2 * PI * (hue - 1.0f / 3)));
        const float blue = stripe * (0.55f + 0.45f * std::cos(2 * PI * (hue - 2.0f / 3)));
        for (int k = 0; k <= SIDES; ++k)
        {
            const float a = 2 * PI * k / SIDES;
            const uint32_t index = static_cast<uint32_t>(layer.points.size());
            layer.points.push_back({c.x + RADIUS * std::sin(a), c.y + RADIUS * std::cos(a), z});
            // u goes from 0 to 2 round a ring. With a shared seam point the last quad would run
            // from 1.875 back to 0 and squeeze the texture into one side. v grows by 1 every two
            // rings.
            b.mapValue("TXUV", "TunnelUV", index, {2.0f * k / SIDES, 0.5f * r});
            b.mapValue("RGB ", "TunnelRGB", index, {red, green, blue});
        }
    }
    for (int r = 0; r + 1 < RINGS; ++r)
        for (int k = 0; k < SIDES; ++k)
        {
            const auto at = [&](int ring, int side) { return static_cast<uint32_t>(ring * (SIDES + 1) + side); };
            std::vector<uint32_t> quad = {at(r, k), at(r, k + 1), at(r + 1, k + 1), at(r + 1, k)};
            std::vector<Vec3> corners;
            for (uint32_t i : quad)
                corners.push_back(layer.points[i]);
            // Half way between the rings, this axis point is level with the quad's middle. A
            // negative dot product means the normal points away from it; swapping corners 1 and 3
            // then reverses the winding while corner 0 stays first.
            const Vec3 axis = tunnelCentre(START + (r + 0.5f) * STEP);
            // Facing the axis: the tunnel is seen from inside.
            if (LayerBuilder::normalOf(corners).dot(axis - centroid(corners)) < 0)
                std::swap(quad[1], quad[3]);
            b.polygon(quad, 0);
        }
    return o;
}

// Middle of letter i, for i below the length of WORD. Half of 5 * 0.16 is 0.4 across; the height
// is 0.2 + 7 * 0.16 / 2 = 0.76, leaving out the descender row; the depth is 14 + 0.15 = 14.15.
Vec3 SampleObjects::letterCentre(int i)
{
    const int count = static_cast<int>(std::strlen(WORD));
    return {BlockLetters::cellLeft(i, count, LETTER_PIXEL) + PixelFont::WIDTH * LETTER_PIXEL / 2,
            LETTER_BASELINE + PixelFont::BASELINE_ROWS * LETTER_PIXEL / 2, LETTER_FRONT + LETTER_DEPTH / 2};
}

Lwo2Object SampleObjects::letters()
{
    Lwo2Object o;
    o.surfaces = {{.name = "Letters",
                   .color = {1.0f, 0.7f, 0.25f},
                   .diffuse = 0.8f,
                   .luminosity = 0.35f,
                   .specularity = 0.6f,
                   .glossiness = 0.5f},
                  {.name = "Thanks", .color = {0.75f, 0.85f, 1.0f}, .luminosity = 0.8f}};

    const int count = static_cast<int>(std::strlen(WORD));
    // One layer per character of WORD, so layer i is the letter whose middle letterCentre(i)
    // gives; the line of thanks follows as the last layer, number `count`.
    for (int i = 0; i < count; ++i)
    {
        Lwo2Layer layer;
        layer.name = std::string(1, WORD[i]);
        LayerBuilder b(layer);
        BlockLetters::glyph(b, static_cast<unsigned char>(WORD[i]),
                            {BlockLetters::cellLeft(i, count, LETTER_PIXEL), LETTER_BASELINE, LETTER_FRONT}, LETTER_PIXEL,
                            LETTER_DEPTH, 0);
        o.layers.push_back(std::move(layer));
    }
    Lwo2Layer line;
    line.name = "Thanks";
    LayerBuilder b(line);
    BlockLetters::line(b, "THANK YOU FOR WATCHING", {0, -1.2f, LETTER_FRONT}, 0.06f, 0.1f, 1);
    o.layers.push_back(std::move(line));
    return o;
}

Lwo2Object SampleObjects::font()
{
    // The glyph map of the 3D text: layer i shows character GLYPHS[i]
    // (Windows-1252 codes).
    static const unsigned char GLYPHS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          ".,/@-_:?!+()\"$\x80%&=*#;\xC4\xD6\xDC\xE4\xF6\xFC\xDF"
                                          "0123456789";
    // 52 letters, 28 signs and 10 digits. The digits stand in a string literal of their own
    // because they would otherwise be read as part of the hex escape before them. The array also
    // holds a closing zero, which the - 1 here and the i + 1 in the loop leave out.
    static_assert(sizeof GLYPHS - 1 == 90);
    Lwo2Object o;
    o.surfaces = {{.name = "Font", .color = {1, 1, 1}, .diffuse = 0.8f, .luminosity = 0.6f, .specularity = 0.3f}};
    for (size_t i = 0; i + 1 < sizeof GLYPHS; ++i)
    {
        const unsigned char c = GLYPHS[i];
        Lwo2Layer layer;
        // Layer names are ASCII: the character, or its code for the others.
        layer.name = c < 0x80 ? std::string(1, static_cast<char>(c)) : "char " + std::to_string(c);
        LayerBuilder b(layer);
        // The front starts at -0.05 and the depth is 0.1, so the glyph is centred on z = 0, with
        // its baseline at y = 0.
        BlockLetters::glyph(b, c, {0, 0, -0.05f}, 0.1f, 0.1f, 0);
        o.layers.push_back(std::move(layer));
    }
    return o;
}
