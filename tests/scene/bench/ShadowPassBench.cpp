/*
 * Times complete frames of one scene with and without shadow maps, so that the difference is what
 * the maps add. ShadowScene builds the same camera, floor, squares and lights for both runs, and
 * its flag changes nothing but the lights' shadow type. Setup stays outside the timed loop; each
 * iteration renders once and reads the back buffer.
 */
#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "render/Surface.h"
#include "render/meshes/LWObjectFile.h"
#include "render/meshes/PolyMesh.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <numbers>

// A frame of the shader path at 640 × 480 with three spot lights over a
// floor and 100 small squares, with their shadow maps (512 × 512 each)
// and without. The ratio of the two is the shadow passes' cost.
namespace
{
constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;

struct ShadowScene
{
    explicit ShadowScene(bool shadows)
    {
        // The setting has to be changed before an Engine is constructed from the display, so the
        // engine that came with the HeadlessEngine is replaced. The raw pointer is taken only
        // afterwards, as the earlier engine is gone by then.
        headless.display.settings->fixedFunction = false;
        headless.engine = std::make_unique<Engine>(&headless.display);
        engine = headless.engine.get();
        DiskFile search((std::string(RESOURCE_ARCHIVE_DIR) + "/").c_str());
        engine->loadEffects(search);
        meta = std::make_unique<Meta>("bench", engine);
        scene = meta->addScene(std::make_unique<Scene>(meta.get()));
        scene->active = true;
        Camera* camera = scene->addCamera(true);
        // From 12 up and 12 back, a pitch of 45° looks straight at the origin, the middle of the
        // floor.
        camera->position[1].value = 12.0f;
        camera->position[2].value = -12.0f;
        camera->pitch.value = 45.0f * DEGREE;

        Mesh* floor = square("floor", 10.0f);
        Mesh* box = square("box", 0.3f);
        Object* ground = scene->addObject();
        ground->addLOD(floor, 0.0f);
        for (int i = 0; i < 100; ++i)
        {
            Object* object = scene->addObject();
            object->addLOD(box, 0.0f);
            // A 10 × 10 grid from −7.2 to 7.2, inside the floor's ±10, at heights of 1.0, 1.5 and
            // 2.0. Object 57 stands at (4.0, 1.0, 0.8). Being above the floor, the squares can
            // cast shadows onto it.
            object->position[0].value = float(i % 10) * 1.6f - 7.2f;
            object->position[1].value = 1.0f + float(i % 3) * 0.5f;
            object->position[2].value = float(i / 10) * 1.6f - 7.2f;
        }
        for (int i = 0; i < 3; ++i)
        {
            Light* light = scene->addLight();
            light->lightType = Light::LIGHT_SPOT;
            light->colour[0].value = light->colour[1].value = light->colour[2].value = 1.0f;
            light->intensity.value = 0.6f;
            // The lights hang at x = −5, 0 and 5, at height 8, above the highest squares, and
            // point straight down.
            light->position[0].value = float(i) * 5.0f - 5.0f;
            light->position[1].value = 8.0f;
            light->pitch.value = 90.0f * DEGREE;
            light->coneAngle.value = 50.0f * DEGREE;
            light->shadowType = shadows ? Light::SHADOW_MAP : 0;
            light->shadowMapSize = 512;
        }
        meta->activate(nullptr);
        for (const auto& light : scene->lights)
            light->fillD3DLight(scene);
    }

    // Makes a flat square of side 2h in the xz plane, with a surface and object file of its own.
    // Meta owns both, and the returned mesh belongs to the file, so it must not be deleted by the
    // caller. It needs engine and meta to be set already.
    Mesh* square(const std::string& name, float h)
    {
        meta->surfaces.push_back(std::make_unique<Surface>(meta.get(), (name + ".lwo@S").c_str()));
        Surface& s = *meta->surfaces.back();
        s.defined = true;
        meta->objectFiles.push_back(std::make_unique<LWObjectFile>(meta.get(), name + ".lwo"));
        LWObjectFile* file = meta->objectFiles.back().get();
        file->surfaces.push_back(&s);
        MeshPolygon polygon;
        polygon.indices = {0, 1, 2, 3};
        file->layers.push_back(std::make_unique<PolyMesh>(
            engine, file, std::vector<MeshPolygon>{polygon},
            std::vector<Vector3>{{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}}));
        Mesh* mesh = file->layers.back().get();
        mesh->build(1);
        return mesh;
    }

    // First of the members, so it is destroyed last, after meta and the scene that use its engine.
    HeadlessEngine headless{1, 640, 480};
    Engine* engine = nullptr;
    std::unique_ptr<Meta> meta;
    Scene* scene = nullptr;
};

void shadowFrame(benchmark::State& state)
{
    ShadowScene s(state.range(0) != 0);
    for (auto _ : state)
    {
        s.meta->render(true, 0.0);
        // Waits for the frame: one pixel read back.
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        s.engine->d3ddevice->readBackBuffer(pixels, &w, &h);
        benchmark::DoNotOptimize(pixels.data());
    }
}
// Argument 0 is the frame without shadow maps, 1 the frame with them.
BENCHMARK(shadowFrame)->Arg(0)->Arg(1)->ArgName("shadows")->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
