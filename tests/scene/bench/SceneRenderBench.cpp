/*
 * Times a whole scene frame, the same quads drawn directly, and culling by itself. The first two
 * each build a QuadScene on a headless device and read the back buffer at the end of every
 * iteration, so that the drawing is finished inside the measured time and both pay the same for
 * the copy. The third runs on an engine without a display, so only the work on the processor is
 * counted.
 */
#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "render/shaders/EffectParameters.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

// The scene's frame on llvmpipe against what it draws issued by hand, and
// the cost of culling objects that are never drawn.
//
// sceneFrame: 1000 one-quad objects in view, 8 point lights, fixed-function
//   pipeline, one `Meta::render` per iteration.
// directDraws: the same 1000 quads drawn through `Object::render` with the
//   view, projection and lights set once. Aim: sceneFrame ≤ 1.3 × this.
// culledObjects: 10 000 objects behind the camera, no device. Aim: ≤ 1 µs
//   per object.
namespace
{
struct QuadScene
{
    // Builds the scene from the bottom up: effects, then the surface, the mesh that uses it, the
    // objects and the lights. Activation comes last, when everything it has to find is in place.
    explicit QuadScene(int objects)
    {
        engine = headless.engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        engine->loadEffects(search);
        meta = std::make_unique<Meta>("bench", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        scene->active = true;
        scene->addCamera(true);
        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), "quad.lwo@Grey"));
        Surface& grey = *meta->surfaces.back();
        grey.defined = true;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), "quad.lwo"));
        // The vectors hold unique_ptrs, so the raw pointers to the file, its layer and the surface
        // stay valid when the lists grow. Meta owns them and has to outlive their use by the
        // objects.
        LWObjectFile* file = meta->objectFiles.back().get();
        file->surfaces.push_back(&grey);
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        std::vector<Vector3> points = {{-0.1f, 0.1f, 0}, {0.1f, 0.1f, 0}, {0.1f, -0.1f, 0}, {-0.1f, -0.1f, 0}};
        file->layers.push_back(
            std::make_unique<PolyMesh>(engine, file, std::vector<MeshPolygon>{polygon}, std::move(points)));
        Mesh* mesh = file->layers.back().get();
        mesh->build(1);
        for (int i = 0; i < objects; ++i)
        {
            Object* object = scene->addObject();
            object->addLOD(mesh, 0.0f);
            // Fills a grid of 40 columns and 25 rows, x from −2.0 to 1.9 and y from −1.25 to 1.15.
            // Object 41 lands at (−1.9, −1.15, 10.041). The quads are 0.2 wide at a spacing of 0.1
            // and overlap, so the small step in z gives each its own depth.
            object->position[0].value = float(i % 40) * 0.1f - 2.0f;
            object->position[1].value = float(i / 40 % 25) * 0.1f - 1.25f;
            object->position[2].value = 10.0f + float(i) * 0.001f;
        }
        for (int i = 0; i < 8; ++i)
        {
            Light* light = scene->addLight();
            light->lightType = Light::LIGHT_POINT;
            light->intensity.value = 0.1f * float(i + 1);
            light->position[0].value = float(i) - 4.0f;
            light->position[2].value = 5.0f;
        }
        meta->activate(nullptr);
    }

    // Declared before meta and therefore destroyed after it: the scene's meshes and surfaces go
    // while the engine they were made with still exists.
    HeadlessEngine headless{1, 64, 64};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
};

void sceneFrame(benchmark::State& state)
{
    QuadScene q(1000);
    for (auto _ : state)
    {
        q.meta->render(true, 0.0);
        std::vector<uint8_t> pixel;
        uint32_t w = 0, h = 0;
        q.engine->d3ddevice->readBackBuffer(pixel, &w, &h);
    }
}

void directDraws(benchmark::State& state)
{
    QuadScene q(1000);
    // One full frame outside the timing leaves the view, projection and lights set and gives the
    // scene its current camera. The loop sets none of these again, so it depends on this call.
    q.meta->render(true, 0.0);
    gfx::Device& device = *q.engine->d3ddevice;
    Camera* camera = q.scene->currentCamera;
    for (auto _ : state)
    {
        device.beginScene();
        device.clear(0, nullptr, 3, 0, 1.0f, 0);
        // Eight matches the number of lights QuadScene adds; both have to change together.
        for (uint32_t i = 0; i < 8; ++i)
            device.lightEnable(i, true);
        for (const auto& object : q.scene->objects)
            object->render(0.0, camera);
        device.endScene();
        std::vector<uint8_t> pixel;
        uint32_t w = 0, h = 0;
        device.readBackBuffer(pixel, &w, &h);
    }
}

void culledObjects(benchmark::State& state)
{
    Engine engine(nullptr);
    Meta meta("bench", &engine);
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    Camera* camera = scene->addCamera(true);
    // A mesh with two points and no polygons is enough, because the culling test needs only
    // bounds, which computeBoundingSphere sets from the box below.
    PolyMesh mesh(&engine, nullptr, {}, {{-1, -1, -1}, {1, 1, 1}});
    const Vector3 box[2] = {{-1, -1, -1}, {1, 1, 1}};
    mesh.computeBoundingSphere(box, 2);
    const int count = int(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        Object* object = scene->addObject();
        object->addLOD(&mesh, 0.0f);
        object->position[0].value = float(i % 100);
        // Rows of 100 going away behind the camera: with 10 000 objects z runs from −10 to −109.
        object->position[2].value = -10.0f - float(i / 100);
    }
    for (auto _ : state)
        scene->render(0.0, camera);
    // Rate and invert together give seconds per object: 5 ms an iteration over 10 000 objects is
    // shown as 500 ns.
    state.counters["per object"] = benchmark::Counter(double(state.iterations()) * count,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK(sceneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(directDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(culledObjects)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
