#include "render/Surface.h"

#include <benchmark/benchmark.h>

#include <memory>

// Texture coordinates and vertex colours of a 100 × 100 grid of quads, as a
// mesh build asks for them polygon by polygon: a planar, a cylindrical and a
// UV layer, and a vertex-colour map.
static void BM_TexCoordsOfAGrid(benchmark::State& state)
{
    constexpr int N = 100;
    static int textureObject;
    Texture* texture = reinterpret_cast<Texture*>(&textureObject);  // never looked through

    auto* uv = new PolyMesh::UVMap;
    auto* colors = new PolyMesh::VertexColorMap;
    std::vector<Vector3> points;
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x)
        {
            points.push_back({float(x), float(y), float((x * y) % 7)});
            uv->values.insert(uv->values.end(), {x / float(N), y / float(N), 0});
            colors->values.insert(colors->values.end(), {x / float(N), y / float(N), 0.5f, 1});
        }
    std::vector<MeshPolygon> polygons;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x)
        {
            const uint32_t p = uint32_t(y * (N + 1) + x);
            MeshPolygon polygon;
            polygon.indices = {p, p + 1, p + N + 2, p + N + 1};
            polygon.polygonIndex = int32_t(polygons.size());
            polygons.push_back(std::move(polygon));
        }
    uv->polygons.resize(polygons.size());
    colors->polygons.resize(polygons.size());

    Surface surface(nullptr, "grid");
    surface.vertexColorIntensity.value = 0.5f;
    surface.vertexColorMaps.push_back(CountedRef<PolyMesh::VertexColorMap>::adopt(colors));
    const int32_t projections[] = {TextureLayer::PROJECTION_PLANAR, TextureLayer::PROJECTION_CYLINDRICAL,
                                   TextureLayer::PROJECTION_UV};
    for (int32_t projection : projections)
    {
        auto layer = std::make_unique<TextureLayer>();
        layer->texture = texture;
        layer->projection = projection;
        layer->axis = TextureLayer::AXIS_Y;
        layer->uvMaps.push_back(CountedRef<PolyMesh::UVMap>(uv));
        surface.addLayer(std::move(layer));
    }
    uv->release();

    std::vector<PolyMeshVertex> vertices(polygons.size() * 4);
    for (size_t i = 0; i < polygons.size(); ++i)
        for (size_t c = 0; c < 4; ++c)
            vertices[4 * i + c].position = points[polygons[i].indices[c]];

    for (auto _ : state)
    {
        size_t first = 0;
        for (const MeshPolygon& polygon : polygons)
        {
            surface.computeTexCoords(0, {0, 0, 1}, polygon, vertices, first);
            surface.computeVertexColors(0, polygon, vertices, first);
            first += polygon.indices.size();
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(polygons.size()));
}
BENCHMARK(BM_TexCoordsOfAGrid)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
