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

Vec3 onCircle(float radius, float angle, float y)
{
    return {radius * std::sin(angle), y, radius * std::cos(angle)};
}

Lwo2ImageBlock uvBlock(uint16_t clip, const char* map)
{
    Lwo2ImageBlock b;
    b.projection = 5;
    b.clip = clip;
    b.uvMap = map;
    return b;
}
}

Lwo2Object SampleObjects::floor()
{
    Lwo2Object o;
    o.clips = {"checker.bmp"};
    Lwo2Surface s;
    s.name = "Floor";
    s.color = {0.9f, 0.9f, 0.95f};
    s.diffuse = 0.85f;
    s.specularity = 0.25f;
    s.glossiness = 0.35f;
    s.reflection = 0.3f;
    s.reflectionOptions = 0; // a planar mirror
    Lwo2ImageBlock checker;
    checker.projection = 0;
    checker.axis = 1;
    checker.clip = 1;
    checker.size = {6, 6, 6};
    s.blocks = {checker};
    o.surfaces = {s};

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
    const Vec3 n = (o.layers[0].points[0] - o.layers[0].points[1]).cross(o.layers[0].points[0] - o.layers[0].points[2]);
    if (n.y <= 0)
        throw std::logic_error("the floor's mirror plane faces down");
    return o;
}

Lwo2Object SampleObjects::crystal()
{
    Lwo2Object o;
    o.clips = {"envmap.jpg"};
    Lwo2Surface s;
    s.name = "Crystal";
    s.color = {0.55f, 0.85f, 1.0f};
    s.diffuse = 0.6f;
    s.luminosity = 0.1f;
    s.specularity = 0.9f;
    s.glossiness = 0.8f;
    s.transparency = 0.35f;
    s.reflection = 0.25f;
    s.reflectionOptions = 2; // spherical reflection map
    s.reflectionImage = 1;
    s.smoothingAngle = degrees(50);
    o.surfaces = {s};

    o.layers.resize(1);
    o.layers[0].name = "Crystal";
    LayerBuilder b(o.layers[0]);
    constexpr int SIDES = 8;
    const Vec3 top{0, 1.15f, 0}, bottom{0, -0.95f, 0};
    for (int i = 0; i < SIDES; ++i)
    {
        const float a0 = 2 * PI * i / SIDES, a1 = 2 * PI * (i + 1) / SIDES;
        const Vec3 u0 = onCircle(0.5f, a0, 0.3f), u1 = onCircle(0.5f, a1, 0.3f);
        const Vec3 l0 = onCircle(0.5f, a0, -0.3f), l1 = onCircle(0.5f, a1, -0.3f);
        faceAwayFrom(b, {top, u0, u1}, Vec3{}, 0);
        faceAwayFrom(b, {u0, l0, l1, u1}, Vec3{}, 0);
        faceAwayFrom(b, {bottom, l0, l1}, Vec3{}, 0);
    }
    return o;
}

Lwo2Object SampleObjects::tube()
{
    Lwo2Object o;
    Lwo2Surface gold;
    gold.name = "Gold";
    gold.color = {1.0f, 0.75f, 0.3f};
    gold.diffuse = 0.8f;
    gold.specularity = 0.8f;
    gold.glossiness = 0.6f;
    gold.smoothingAngle = degrees(60);
    Lwo2Surface steel = gold;
    steel.name = "Steel";
    steel.color = {0.6f, 0.65f, 0.75f};
    o.surfaces = {gold, steel};
    o.layers.resize(2);

    o.layers[0].name = "Ring";
    LayerBuilder ring(o.layers[0]);
    constexpr int AROUND = 40, ACROSS = 8;
    constexpr float MAJOR = 1.3f, MINOR = 0.07f;
    auto torus = [&](int i, int j) {
        const float a = 2 * PI * i / AROUND, c = 2 * PI * j / ACROSS;
        const float r = MAJOR + MINOR * std::cos(c);
        return Vec3{r * std::sin(a), MINOR * std::sin(c), r * std::cos(a)};
    };
    for (int i = 0; i < AROUND; ++i)
        for (int j = 0; j < ACROSS; ++j)
        {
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
    Lwo2Surface cased;
    cased.name = "Case";
    cased.color = {0.18f, 0.19f, 0.22f};
    cased.specularity = 0.5f;
    cased.glossiness = 0.5f;
    Lwo2Surface screen;
    screen.name = "Screen";
    screen.color = {1, 1, 1};
    screen.diffuse = 0.2f;
    screen.luminosity = 1.0f;
    Lwo2ImageBlock picture = uvBlock(1, "ScreenUV");
    picture.widthWrap = picture.heightWrap = 3;
    screen.blocks = {picture};
    o.surfaces = {cased, screen};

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
    Lwo2Surface front;
    front.name = "Title";
    front.color = {1, 1, 1};
    front.diffuse = 0.6f;
    front.luminosity = 0.7f;
    front.blocks = {uvBlock(1, "CardUV")};
    Lwo2Surface back = front;
    back.name = "Back";
    back.blocks = {uvBlock(2, "CardUV")};
    Lwo2Surface edge;
    edge.name = "Edge";
    edge.color = {1.0f, 0.75f, 0.3f};
    edge.specularity = 0.7f;
    edge.glossiness = 0.5f;
    o.surfaces = {front, back, edge};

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
            b.mapValue("TXUV", "CardUV", b.point({x, y, D}), {(W - x) / (2 * W), (y + H) / (2 * H)});
        }
    b.face({{-W, H, -D}, {W, H, -D}, {W, H, D}, {-W, H, D}}, {0, 1, 0}, 2);
    b.face({{-W, -H, -D}, {W, -H, -D}, {W, -H, D}, {-W, -H, D}}, {0, -1, 0}, 2);
    b.face({{-W, -H, -D}, {-W, H, -D}, {-W, H, D}, {-W, -H, D}}, {-1, 0, 0}, 2);
    b.face({{W, -H, -D}, {W, H, -D}, {W, H, D}, {W, -H, D}}, {1, 0, 0}, 2);
    return o;
}

Vec3 SampleObjects::tunnelCentre(float z)
{
    return {2.0f * std::sin(2 * PI * z / 40), 0.6f * std::sin(2 * PI * z / 20), z};
}

Lwo2Object SampleObjects::tunnel()
{
    Lwo2Object o;
    o.clips = {"tiles.bmp"};
    Lwo2Surface s;
    s.name = "TunnelWall";
    s.color = {1, 1, 1};
    s.diffuse = 0.9f;
    s.luminosity = 0.25f;
    s.specularity = 0.3f;
    s.glossiness = 0.4f;
    s.vertexColorMap = "TunnelRGB";
    s.vertexColorIntensity = 0.7f;
    s.blocks = {uvBlock(1, "TunnelUV")};
    o.surfaces = {s};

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
            const Vec3 axis = tunnelCentre(START + (r + 0.5f) * STEP);
            // Facing the axis: the tunnel is seen from inside.
            if (LayerBuilder::normalOf(corners).dot(axis - centroid(corners)) < 0)
                std::swap(quad[1], quad[3]);
            b.polygon(quad, 0);
        }
    return o;
}

Vec3 SampleObjects::letterCentre(int i)
{
    const int count = static_cast<int>(std::strlen(WORD));
    return {BlockLetters::cellLeft(i, count, LETTER_PIXEL) + PixelFont::WIDTH * LETTER_PIXEL / 2,
            LETTER_BASELINE + PixelFont::BASELINE_ROWS * LETTER_PIXEL / 2, LETTER_FRONT + LETTER_DEPTH / 2};
}

Lwo2Object SampleObjects::letters()
{
    Lwo2Object o;
    Lwo2Surface letter;
    letter.name = "Letters";
    letter.color = {1.0f, 0.7f, 0.25f};
    letter.diffuse = 0.8f;
    letter.luminosity = 0.35f;
    letter.specularity = 0.6f;
    letter.glossiness = 0.5f;
    Lwo2Surface thanks;
    thanks.name = "Thanks";
    thanks.color = {0.75f, 0.85f, 1.0f};
    thanks.luminosity = 0.8f;
    o.surfaces = {letter, thanks};

    const int count = static_cast<int>(std::strlen(WORD));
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
    static_assert(sizeof GLYPHS - 1 == 90);
    Lwo2Object o;
    Lwo2Surface s;
    s.name = "Font";
    s.color = {1, 1, 1};
    s.diffuse = 0.8f;
    s.luminosity = 0.6f;
    s.specularity = 0.3f;
    o.surfaces = {s};
    for (size_t i = 0; i + 1 < sizeof GLYPHS; ++i)
    {
        const unsigned char c = GLYPHS[i];
        Lwo2Layer layer;
        // Layer names are ASCII: the character, or its code for the others.
        layer.name = c < 0x80 ? std::string(1, static_cast<char>(c)) : "char " + std::to_string(c);
        LayerBuilder b(layer);
        BlockLetters::glyph(b, c, {0, 0, -0.05f}, 0.1f, 0.1f, 0);
        o.layers.push_back(std::move(layer));
    }
    return o;
}
