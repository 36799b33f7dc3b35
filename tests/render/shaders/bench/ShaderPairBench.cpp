#include "HeadlessEngine.h"
#include "foundation/DiskFile.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Program.h"
#include "render/Surface.h"
#include "render/shaders/FVFShaderPair.h"
#include "render/shaders/ShaderPair.h"
#include "render/shaders/Sourcefile.h"
#include "render/textures/Texture.h"

#include <benchmark/benchmark.h>

#include <vector>

// The per-draw cost of the shader pairs once their variants exist.
namespace
{
class WhiteTexture : public Texture
{
public:
    explicit WhiteTexture(Engine* engine) : Texture(engine, 0) { load(); }
    Texture* clone() const override { return nullptr; }
    void load() override
    {
        create("white", 0, 1, 1);
        writeLevel0({0xFFFFFFFF});
    }
};

void addLayer(Surface& s, int32_t channel, Texture* texture)
{
    auto layer = std::make_unique<TextureLayer>();
    layer->channel = channel;
    layer->texture = texture;
    s.addLayer(std::move(layer));
}

// A surface of two COLR layers and a DIFF layer, specular.
void threeLayers(Surface& s, Texture* texture)
{
    s.specularity.value = 0.5f;
    addLayer(s, TextureLayer::CHANNEL_COLR, texture);
    addLayer(s, TextureLayer::CHANNEL_COLR, texture);
    addLayer(s, TextureLayer::CHANNEL_DIFF, texture);
}

// A shader-mode engine with its effects, and the standard pair applied once
// to a surface of three layers.
struct AppliedStandardPair
{
    HeadlessEngine headless;
    std::unique_ptr<WhiteTexture> texture;
    Surface surface{nullptr, "s"};
    ShaderPair* pair = nullptr;

    bool build()
    {
        headless.display.settings->fixedFunction = 0;
        headless.engine = std::make_unique<Engine>(&headless.display);
        Engine& engine = *headless.engine;
        DiskFile search(RESOURCE_ARCHIVE_DIR "/");
        if (!engine.loadEffects(search))
            return false;
        texture = std::make_unique<WhiteTexture>(&engine);
        threeLayers(surface, texture.get());
        pair = engine.standardPair.get();
        pair->setRenderStates(&surface, 0.0);
        return pair->apply();
    }
};

// `apply` of the standard pair for a draw whose variant exists: the switch
// key, the look-up, the transforms (current), binding the program and
// handing it the 39 parameters.
void standardApplyCached(benchmark::State& state)
{
    AppliedStandardPair applied;
    if (!applied.build())
    {
        state.SkipWithError("effects did not load");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(applied.pair->apply());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(standardApplyCached);

// The floor for the same work: the same 39 parameters handed to the same
// program, their uniforms found beforehand.
void bareParameterUploads(benchmark::State& state)
{
    AppliedStandardPair applied;
    if (!applied.build())
    {
        state.SkipWithError("effects did not load");
        return;
    }
    gfx::Program* program = applied.pair->currentVariant->program();
    const EffectParameters& parameters = *applied.headless.engine->effectParameters;
    std::vector<int> uniforms;
    for (const EffectParameter<float>& p : parameters.parameters)
        uniforms.push_back(program->find(p.name));
    for (auto _ : state)
    {
        for (size_t i = 0; i < uniforms.size(); ++i)
            program->setFloats(uniforms[i], parameters.parameters[i].value, parameters.parameters[i].count);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(bareParameterUploads);

// The fixed-function pair's states and stages for a surface of three layers.
void fixedFunctionStatesAndTextures(benchmark::State& state)
{
    HeadlessEngine headless;
    Engine& engine = *headless.engine;
    FVFShaderPair pair(&engine);
    WhiteTexture texture(&engine);
    Surface s(nullptr, "s");
    threeLayers(s, &texture);
    for (auto _ : state)
    {
        pair.setRenderStates(&s, 0.0);
        pair.setTextures(&s, 0.0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(fixedFunctionStatesAndTextures);
}

BENCHMARK_MAIN();
