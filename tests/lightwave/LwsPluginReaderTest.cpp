/*
 * Tests how plug-in blocks of a LightWave scene text become particle emitters, forces and
 * hypervoxel renderers. Most tests build a SceneText, which makes a scene with one named object,
 * runs the text through readPlugins and keeps the outcome, and then compare the scene's fields
 * with the numbers in the text. Several texts put a further block behind the one under test, which
 * is read correctly only if the reader stopped at the right token. The wrap test calls the static
 * applyWrapOptions directly, and the image test builds its own scene on a Meta, where the textures
 * are collected.
 */
#include "animation/Envelope.h"
#include "foundation/Report.h"
#include "lightwave/LwsPluginReader.h"
#include "lightwave/LwsReader.h"
#include "render/TextureLayer.h"
#include "render/textures/Texture.h"
#include "scene/Meta.h"
#include "scene/Object.h"
#include "scene/Scene.h"
#include "scene/effects/FXCollision.h"
#include "scene/effects/FXEmitter.h"
#include "scene/effects/FXGravity.h"
#include "scene/effects/FXWind.h"
#include "scene/effects/HVSprite.h"
#include "scene/effects/HVVolume.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// An emitter's data as a scene file holds it, after "Plugin CustomObjHandler
// 1 FX_Emitter"; every stored value is distinct so that a value read into
// the wrong field shows.
const std::string EMITTER =
    "a 1 b\n"
    "2 3 4\n"                      // size
    "p0\n"
    "0 0 0 5000 0 x\n"             // particle limit
    "1.5 2.5 3.5 0.25\n"           // velocity x, y, z, inherit factor
    "0 0 t 0.1 -9.8 0.3\n"         // force
    "0 t 0 200\n"                  // birth rate
    "4.7 0 -3.2\n"                 // shape and rate mode, cut towards zero
    "60 15\n"                      // life time and its variation, in frames
    "7.5 0 2\n"                    // explosion speed, key mode
    "0 0 0 0 0 0 0 0 0 t\n"
    "1.1 2.2 3.3 4.4\n"            // motion base, vortex base, motion variation, vortex variation
    "0 0 0 5.5 6.6 0 0 9.5 0 0 0\n"  // third factor base and variation, maximum speed
    "Other 7\n"
    "EndPlugin\n";

// Reads the plug-in blocks of a scene text: on "Plugin", the class token and
// the block, onto the scene's first object.
bool readPlugins(LwsReader& reader, Scene& scene)
{
    LwsPluginReader plugins(reader, scene, nullptr);
    Node* owner = scene.objects.empty() ? nullptr : scene.objects.front().get();
    // The end is tested before the next token is taken, so running out of text between blocks does
    // not count as truncation. Running out inside a block does, because the plug-in reader then
    // asks for a token that is not there.
    while (!reader.atEnd())
    {
        // Other keywords between the blocks, such as "NextKeyword 1", are passed over token by
        // token.
        if (reader.readToken() != "Plugin")
            continue;
        const std::string_view pluginClass = reader.readToken();
        // When readPlugin returns false, the rest of the block is skipped here up to and including
        // "EndPlugin", so its contents cannot be taken for scene keywords.
        if (!plugins.readPlugin(pluginClass, owner))
            while (!reader.atEnd() && reader.readToken() != "EndPlugin")
            {
            }
    }
    return !reader.truncated();
}

// A scene without a meta, holding a single object, after its text has been read. The LwsReader
// lives only during the constructor, so the tests look at what was left in the scene and at the
// outcome in read.
struct SceneText
{
    Scene scene{nullptr};
    // Borrowed: the object belongs to the scene above and lives as long as it does.
    Object* owner;
    bool read;

    explicit SceneText(const std::string& text, const char* objectName = "Emitter")
    {
        // The object has to exist and carry its name before the text is read. Emitters and forces
        // are given to the scene's first object, while a hypervoxel entry looks for its object by
        // name.
        owner = scene.addObject();
        owner->name = objectName;
        LwsReader reader(text);
        read = readPlugins(reader, scene);
    }
};
}

// Checks the fields of one emitter against the text in EMITTER. The keyword behind the block must
// not disturb it: the reader has to look past "EndPlugin" for a switch-off, and here finds
// something else.
TEST(LwsPluginReader, EmitterValues)
{
    SceneText s("Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER + "NextKeyword 1\n");
    ASSERT_TRUE(s.read);
    ASSERT_EQ(s.scene.particles.emitters.size(), 1u);
    const FXEmitter& e = *s.scene.particles.emitters[0];
    EXPECT_EQ(e.owner, s.owner);
    // Both sides are widened to double so that integer, enum-like and float fields fit one table.
    // The field name is printed on failure, since the loop itself would not tell which row was
    // wrong.
    struct Case
    {
        const char* field;
        double actual, expected;
    };
    // Times are stored in seconds at 30 frames per second: 60 frames become 2 and the variation of
    // 15 becomes 0.5. The shape 4.7 is cut to 4 and the rate mode -3.2 to -3; rounding down would
    // give -4.
    const Case cases[] = {
        {"size x", e.size.x, 2.0},
        {"size y", e.size.y, 3.0},
        {"size z", e.size.z, 4.0},
        {"capacity", double(e.capacity), 5000.0},
        {"velocity x", e.velocityX.value, 1.5},
        {"velocity y", e.velocityY.value, 2.5},
        {"velocity z", e.velocityZ.value, 3.5},
        {"inherit factor", e.inheritFactor, 0.25},
        {"force x", e.force.x, 0.1},
        {"force y", e.force.y, -9.8},
        {"force z", e.force.z, 0.3},
        {"birth rate", e.birthRate.value, 200.0},
        {"shape", double(e.shape), 4.0},
        {"rate mode", double(e.rateMode), -3.0},
        {"life time", e.lifeTime.value, 2.0},
        {"life time variation", e.lifeTimeVariation.value, 0.5},
        {"explosion speed", e.explosionSpeed.value, 7.5},
        {"key mode", double(e.keyMode), 2.0},
        {"motion factor base", e.motionFactorBase.value, 1.1},
        {"vortex factor base", e.vortexFactorBase.value, 2.2},
        {"motion factor variation", e.motionFactorVariation.value, 3.3},
        {"vortex factor variation", e.vortexFactorVariation.value, 4.4},
        {"third factor base", e.thirdFactorBase.value, 5.5},
        {"third factor variation", e.thirdFactorVariation.value, 6.6},
        {"maximum step", e.maxStep, 9.5},
    };
    // The tolerance covers values held as float: -9.8 is off by about 2e-7 there, well below 1e-6.
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, 1e-6) << c.field;
    // Exactly 2: 60 frames.
    EXPECT_EQ(e.lifeTime.value, 2.0f);
}

// Checks that a VariantParameter named Rate takes the place of the birth rate of 200 read earlier
// in the block. The number after its value tells whether an envelope follows: with 1 a block of
// two keys is read, with 0 the plain value 150 stands.
TEST(LwsPluginReader, EmitterVariantParameterEnvelope)
{
    std::string text = EMITTER;
    // The 7 is the length of "Other 7", which the replacement puts back at its end. The unknown
    // entry thus still follows the parameter, and the reader has to pass both the two tokens "x y"
    // and that entry to reach "EndPlugin".
    text.replace(text.find("Other 7"), 7,
                 "VariantParameter 0 0 Rate 150 1\n"
                 "{ Envelope\n  2\n  Key 100 0 0 0 0 0 0 0 0\n  Key 300 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
                 "x y\nOther 7");
    SceneText s("Plugin CustomObjHandler 1 FX_Emitter\n" + text);
    ASSERT_TRUE(s.read);
    ASSERT_EQ(s.scene.particles.emitters.size(), 1u);
    const FXEmitter& e = *s.scene.particles.emitters[0];
    ASSERT_TRUE(e.birthRate.envelope);
    // The birth rate holds its envelope through a more general type, so the keys can be counted
    // only after asEnvelope has returned a non-null pointer.
    const Envelope* envelope = e.birthRate.envelope->asEnvelope();
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->keys.size(), 2u);
    // A plain variant value without envelope.
    text = EMITTER;
    // Here nothing is put back, so the trailing "x y" is directly followed by "EndPlugin".
    text.replace(text.find("Other 7"), 7, "VariantParameter 0 0 Rate 150 0 x y");
    SceneText plain("Plugin CustomObjHandler 1 FX_Emitter\n" + text);
    ASSERT_EQ(plain.scene.particles.emitters.size(), 1u);
    EXPECT_EQ(plain.scene.particles.emitters[0]->birthRate.value, 150.0f);
    EXPECT_FALSE(plain.scene.particles.emitters[0]->birthRate.envelope);
}

TEST(LwsPluginReader, SwitchedOffEmitterIsDropped)
{
    // "PluginEnabled" after "EndPlugin" switches the plug-in off whatever
    // its value says.
    SceneText s("Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER + "PluginEnabled 1\n" +
                "Plugin CustomObjHandler 2 FX_Emitter\n" + EMITTER + "pluginenabled 0\n" +
                "Plugin CustomObjHandler 3 FX_Emitter\n" + EMITTER);
    ASSERT_TRUE(s.read);
    // The first two emitters go, the one with the value 1 as well as the one with 0. The second is
    // switched off by a lower-case keyword, so the match ignores case. The third has no such line
    // and stays.
    EXPECT_EQ(s.scene.particles.emitters.size(), 1u);
}

// Reads one force of each kind and compares their fields. The three blocks stand one after
// another, so a block read too far or not far enough spoils the next one as well.
TEST(LwsPluginReader, ForceValues)
{
    SceneText s("Plugin CustomObjHandler 1 FX_Gravity\n"
                "a 1 b\n1 0.5 -2 2 9\ng0\n0 -1 0.5\nx EndPlugin\n"
                "Plugin CustomObjHandler 2 FX_Wind\n"
                "a 1 b\n3 2.5 1.5 1 11 12\nt 0.7 0.8 0.9\nt t 13 14 15 16 17\nt 18 19 20\nx EndPlugin\n"
                "Plugin CustomObjHandler 3 FX_Collision\n"
                "a 1 b\n0 4.5 0.8 2 1\n21 22\ncollision\n0.25 23\n0 0 0 0 0 0\nEndPlugin\n");
    ASSERT_TRUE(s.read);
    ASSERT_EQ(s.scene.particles.forces.size(), 3u);
    // The forces stand in the order of their blocks. The casts check the kind made for each
    // plug-in name and give null for a wrong one, which the assertion below catches before the
    // fields are used.
    const auto* g = dynamic_cast<const FXGravity*>(s.scene.particles.forces[0].get());
    const auto* w = dynamic_cast<const FXWind*>(s.scene.particles.forces[1].get());
    const auto* c = dynamic_cast<const FXCollision*>(s.scene.particles.forces[2].get());
    ASSERT_TRUE(g && w && c);
    struct Case
    {
        const char* field;
        double actual, expected;
    };
    // The wind's spare floats are not stored in text order. In the line "t t 13 14 15 16 17" the
    // last two numbers go to slots 0 and 1 and the first three to slots 2 to 4; the next line
    // fills slots 5 to 7 with 18, 19 and 20.
    const Case cases[] = {
        {"gravity mode", double(g->mode), 1},
        {"gravity radius", g->radius.value, 0.5},
        {"gravity strength", g->strength.value, -2},
        {"gravity falloff", double(g->falloff), 2},
        {"gravity unused int", double(g->unusedInt), 9},
        {"gravity direction x", g->direction.x, 0},
        {"gravity direction y", g->direction.y, -1},
        {"gravity direction z", g->direction.z, 0.5},
        {"wind mode", double(w->mode), 3},
        {"wind radius", w->radius.value, 2.5},
        {"wind strength", w->strength.value, 1.5},
        {"wind falloff", double(w->falloff), 1},
        {"wind unused int 1", double(w->unusedInts[0]), 11},
        {"wind unused int 2", double(w->unusedInts[1]), 12},
        {"wind direction x", w->directionX.value, 0.7},
        {"wind direction y", w->directionY.value, 0.8},
        {"wind direction z", w->directionZ.value, 0.9},
        {"wind F1", w->unusedFloats[0], 16},
        {"wind F2", w->unusedFloats[1], 17},
        {"wind F3", w->unusedFloats[2], 13},
        {"wind F4", w->unusedFloats[3], 14},
        {"wind F5", w->unusedFloats[4], 15},
        {"wind F6", w->unusedFloats[5], 18},
        {"wind F7", w->unusedFloats[6], 19},
        {"wind F8", w->unusedFloats[7], 20},
        {"collision type", double(c->collisionType), 0},
        {"collision radius", c->radius.value, 4.5},
        {"collision bounce", c->bounce.value, 0.8},
        {"collision shape", double(c->shape), 2},
        {"collision flag", double(c->collisionFlag), 1},
        {"collision F1", c->unusedFloats[0], 21},
        {"collision F2", c->unusedFloats[1], 22},
        {"collision jitter", c->jitter, 0.25},
        {"collision F4", c->unusedFloat, 23},
    };
    for (const Case& k : cases)
        EXPECT_NEAR(k.actual, k.expected, 1e-6) << k.field;
    // All three kinds must point to the object whose plug-ins were being read.
    for (const auto& force : s.scene.particles.forces)
        EXPECT_EQ(force->owner, s.owner);
}

// Checks that a "PluginEnabled" line removes gravity and wind but leaves a collision in place.
// Gravity has the value 0 and wind the value 1, and both are dropped.
TEST(LwsPluginReader, SwitchedOffForcesAreDroppedCollisionsKept)
{
    SceneText s("Plugin CustomObjHandler 1 FX_Gravity\n"
                "a 1 b\n1 0.5 -2 2 9\ng1 extra\n0 -1 0.5\nx EndPlugin\nPluginEnabled 0\n"
                "Plugin CustomObjHandler 2 FX_Wind\n"
                "a 1 b\n3 2.5 1.5 1 11 12\nt 0.7 0.8 0.9\nt t 13 14 15 16 17\nt 18 19 20\nx EndPlugin\nPluginEnabled 1\n"
                "Plugin CustomObjHandler 3 FX_Collision\n"
                "a 1 b\n0 4.5 0.8 2 0\n21 22\nsphere extra\n0.25 23\n0 0 0 0 0 0\nEndPlugin\nPluginEnabled 0\n");
    ASSERT_TRUE(s.read);
    // A size of 1 also shows that dropping a force takes the right one: the survivor must be the
    // collision, which the cast below confirms.
    ASSERT_EQ(s.scene.particles.forces.size(), 1u);
    const auto* c = dynamic_cast<const FXCollision*>(s.scene.particles.forces[0].get());
    ASSERT_TRUE(c);
    // The line before this value is "sphere extra". It has to be read as a whole line: if a single
    // token were taken, "extra" would be read as the jitter and give 0.
    EXPECT_EQ(c->jitter, 0.25f);
    EXPECT_FALSE(c->collisionFlag);
}

namespace
{
// Wraps HVObject entries in a complete HyperVoxelsFilter block. The braces in objects must
// balance, because the one added after them closes HyperVoxelData. The group count of 2 is
// followed by two names, which have to be passed over before the first entry.
std::string hyperVoxels(const std::string& objects)
{
    return "Plugin VolumetricHandler 1 HyperVoxelsFilter\n{ HyperVoxelData\n  HVFlags 0 0 0 0\n"
           "  HVBlendingGroups 2 g1 g2\n" +
           objects + "}\nEndPlugin\n";
}

// The channel list of one hypervoxel object. Animatable channels end in a flag that says whether
// an envelope follows, as it does after VLuminosity, while plain integers such as Slices have
// none. The unknown entry at the end holds a nested block, so it can be skipped correctly only by
// counting braces.
const std::string CHANNELS =
    "  { HVChannels\n"
    "    Dissolve 0.1 0\n"
    "    ParticleSize 0.02 0\n"
    "    SizeVariation 0.3 0\n"
    "    BlendingMode 4\n"
    "    BlendingGroup 5\n"
    "    VDensity 0.4 0\n"
    "    VOpacity 0.5 0\n"
    "    VLuminosity 0.6 1\n"
    "    { Envelope\n  2\n  Key 0.6 0 0 0 0 0 0 0 0\n  Key 0.9 1 0 0 0 0 0 0 0\n  Behaviors 1 1\n}\n"
    "    VColor 0.7 0.8 0.9 0\n"
    "    NearClip 1.5 0\n"
    "    StretchAmount 2.5 0\n"
    "    StretchDirection 6\n"
    "    AlignToPath 1\n"
    "    MaintainVolume 0\n"
    "    UseAllLights 1\n"
    "    Slices 7\n"
    "    TextureAmplitude 3.5 0\n"
    "    Color 1 1 1 0\n"
    "    VAmbientIntensity 1 0\n"
    "    Luminosity 1 0\n"
    "    VRenderQuality 2\n"
    "    { Unknown a { b } }\n"
    "  }\n";
}

// Checks the channels and one texture layer of a sprite, which is what type 2 makes; the type is
// the fourth number after the object's name in HVFlags.
TEST(LwsPluginReader, HyperVoxelValues)
{
    // The object is named "Smoke" to match the name in HVFlags. The texture is procedural, with
    // its placement in a TextureMap beside the Texture block, so the layer's fields are gathered
    // from several nested blocks. Tokens like "RefObject x" and "TextureValue x" have no
    // expectation below and must merely be got past.
    SceneText s(hyperVoxels("  { HVObject\n    HVFlags Smoke 0 0 0 2 0 0 0 x\n" + CHANNELS +
                            "    { HVTextures\n      { TextureBlock x\n"
                            "        { Texture\n          { Procedural x\n            Channel 3\n"
                            "            Opacity 3 0.75 0 x\n            Enable 0\n            Negative 1\n          }\n"
                            "        }\n"
                            "        { TextureMap\n          Center 1 2 3 0\n          Size 4 5 6 0\n"
                            "          Rotation 7 8 9 0\n          RefObject x\n        }\n"
                            "        Projection 1\n        Axis 2\n        WrapOptions 2 3\n"
                            "        WidthWrap 2.5 x\n        AntiAliasing 1 0.6\n        PixelBlending 0\n"
                            "        TextureValue x\n      }\n    }\n  }\n"),
                "Smoke");
    ASSERT_TRUE(s.read);
    // The cast gives null both when the object has no renderer and when it has one of the wrong
    // kind, so one assertion covers both.
    auto* hv = dynamic_cast<HVSprite*>(s.owner->getHyperVoxels());
    ASSERT_NE(hv, nullptr);
    struct Case
    {
        const char* field;
        double actual, expected;
    };
    // The three numbers of VColor become three separate animated values. Their single flag comes
    // after the third number, so blue must not be taken for the flag.
    const Case cases[] = {
        {"Dissolve", hv->Dissolve.value, 0.1},
        {"ParticleSize", hv->ParticleSize.value, 0.02},
        {"SizeVariation", hv->SizeVariation.value, 0.3},
        {"BlendingMode", double(hv->BlendingMode), 4},
        {"BlendingGroup", double(hv->BlendingGroup), 5},
        {"VDensity", hv->VDensity.value, 0.4},
        {"VOpacity", hv->VOpacity.value, 0.5},
        {"VLuminosity", hv->VLuminosity.value, 0.6},
        {"VColor r", hv->VColor[0].value, 0.7},
        {"VColor g", hv->VColor[1].value, 0.8},
        {"VColor b", hv->VColor[2].value, 0.9},
        {"NearClip", hv->NearClip.value, 1.5},
        {"StretchAmount", hv->StretchAmount.value, 2.5},
        {"StretchDirection", double(hv->StretchDirection), 6},
        {"AlignToPath", double(hv->AlignToPath), 1},
        {"MaintainVolume", double(hv->MaintainVolume), 0},
        {"UseAllLights", double(hv->UseAllLights), 1},
        {"Slices", double(hv->Slices), 7},
        {"TextureAmplitude", hv->TextureAmplitude.value, 3.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.actual, c.expected, 1e-6) << c.field;
    // The value 0.6 alone would not show that the envelope was read, since the plain number and
    // the first key are the same.
    EXPECT_TRUE(hv->VLuminosity.envelope);

    // The count must be right before the first layer is taken below.
    ASSERT_EQ(hv->textureLayers.size(), 1u);
    const TextureLayer& layer = *hv->textureLayers[0];
    // Centre, size and rotation are kept as written, with neither axes exchanged nor angles
    // converted: the rotation 7 8 9 is expected as 7 in x and 9 in z. The sampled components
    // differ between the three so that mixing them up shows.
    const Case layerCases[] = {
        {"blockType", double(layer.blockType), double(TextureLayer::BLOCK_PROC)},
        {"channel", double(layer.channel), 3},
        {"opacityType", double(layer.opacityType), 3},
        {"opacity", layer.opacity.value, 0.75},
        {"enabled", double(layer.enabled), 0},
        {"negative", double(layer.negative), 1},
        {"center x", layer.center[0].value, 1},
        {"center z", layer.center[2].value, 3},
        {"size y", layer.size[1].value, 5},
        {"rotation x", layer.rotation[0].value, 7},
        {"rotation z", layer.rotation[2].value, 9},
        {"projection", double(layer.projection), 1},
        {"axis", double(layer.axis), 2},
        // Cylindrical: the width wraps whatever the type; edge → clamp.
        {"addressU", double(layer.addressU), 1},
        {"addressV", double(layer.addressV), 3},
        {"wrapWidth", layer.wrapWidth, 2.5},
        {"antialias", double(layer.antialias), 1},
        {"antialiasStrength", layer.antialiasStrength, 0.6},
        {"pixelBlending", double(layer.pixelBlending), 0},
    };
    for (const Case& c : layerCases)
        EXPECT_NEAR(c.actual, c.expected, 1e-6) << c.field;
}

// Checks which renderer each type number makes, and that bad entries leave neither a renderer nor
// a misplaced read position behind.
TEST(LwsPluginReader, HyperVoxelTypesAndReplacement)
{
    // Type 1 makes a volume; a second entry for the object replaces it.
    SceneText s(hyperVoxels("  { HVObject\n    HVFlags Smoke 0 0 0 1 0 0 0 x\n  }\n"
                            "  { HVObject\n    HVFlags Smoke 0 0 0 2 0 0 0 x\n  }\n"),
                "Smoke");
    ASSERT_TRUE(s.read);
    // The first entry made a volume, so finding a sprite here proves the replacement.
    EXPECT_NE(dynamic_cast<HVSprite*>(s.owner->getHyperVoxels()), nullptr);

    SceneText volume(hyperVoxels("  { HVObject\n    HVFlags Smoke 0 0 0 1 0 0 0 x\n  }\n"), "Smoke");
    EXPECT_NE(dynamic_cast<HVVolume*>(volume.owner->getHyperVoxels()), nullptr);

    // An unknown type is reported, reading goes on, and the object keeps no renderer.
    const bool collecting = collectErrors;
    // The report settings are global, so their old values are kept and put back right after the
    // read. Changing that order would let the settings leak into later tests.
    const int level = reportLevel;
    collectErrors = true;
    reportLevel = 1;
    // Cleared so that a message left by an earlier read cannot satisfy the check below.
    lastError = String();
    // The first entry makes a sprite, the second has the unknown type 5. The channels behind the
    // second entry have to be skipped, and the emitter block after the whole filter shows that
    // this ended at the right brace.
    SceneText unknown(hyperVoxels("  { HVObject\n    HVFlags Smoke 0 0 0 2 0 0 0 x\n  }\n"
                                  "  { HVObject\n    HVFlags Smoke 0 0 0 5 0 0 0 x\n" +
                                  CHANNELS + "  }\n") +
                          "Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER,
                      "Smoke");
    collectErrors = collecting;
    reportLevel = level;
    EXPECT_TRUE(unknown.read);
    EXPECT_STREQ(lastError.c_str(), "unknown hypervoxel type");
    // The sprite from the first entry is gone too: an entry of unknown type still clears what the
    // object had.
    EXPECT_EQ(unknown.owner->getHyperVoxels(), nullptr);
    EXPECT_EQ(unknown.scene.particles.emitters.size(), 1u);

    // No object of that name: nothing made, its channels skipped, reading goes on.
    SceneText missing(hyperVoxels("  { HVObject\n    HVFlags Fog 0 0 0 2 0 0 0 x\n" + CHANNELS + "  }\n") +
                          "Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER,
                      "Smoke");
    EXPECT_TRUE(missing.read);
    // The object "Smoke" must not receive the entry meant for "Fog", although it is the only
    // object in the scene.
    EXPECT_EQ(missing.owner->getHyperVoxels(), nullptr);
    EXPECT_EQ(missing.scene.particles.emitters.size(), 1u);
}

// A MotionMixer block yields nothing that is checked here; what matters is that its nested braces
// are passed correctly. The emitter behind it would be lost if the reader stopped too early or ran
// on too far.
TEST(LwsPluginReader, MotionMixerIsReadOver)
{
    SceneText s("Plugin MasterHandler 1 MotionMixer\n"
                "{ MotionMixer\n  { Actor\n    AddActor a\n    { ActorMotions\n      AddMotion m\n    }\n  }\n"
                "  { Prefs\n    x 1\n  }\n}\nEndPlugin\n"
                "Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER);
    ASSERT_TRUE(s.read);
    EXPECT_EQ(s.scene.particles.emitters.size(), 1u);
}

// Checks how the wrap settings of a scene turn into address modes, given what the device can do.
// In the results 4 is border, 3 clamp and 1 wrap; a mode that is not available falls back to
// another one, in the end to wrap.
TEST(LwsPluginReader, WrapOptions)
{
    struct Case
    {
        int32_t width, height, projection;
        LwsPluginReader::AddressCaps caps;
        int32_t u, v;
    };
    // Relies on the defaults of AddressCaps, with which border addressing is available: the first
    // row gets 4 for both directions.
    const LwsPluginReader::AddressCaps all;
    const LwsPluginReader::AddressCaps clampOnly{false, true, false, false};
    // The last flag allows different modes for u and v. It is set here, so the wraps expected for
    // this row set come from the missing modes and not from one direction following the other.
    const LwsPluginReader::AddressCaps none{false, false, false, true};
    // In the third row the width asks for wrap, but the height falls from border to clamp and the
    // width has to follow, giving 3 and 3. Projection 1 forces wrap on the width alone, projection
    // 2 on both directions. Settings outside the known range, such as 7 and -1, become wrap.
    const Case cases[] = {
        {0, 0, 0, all, 4, 4},
        // No border but clamp, no independent u/v: width follows height.
        {0, 0, 0, clampOnly, 3, 3},
        {1, 0, 0, clampOnly, 3, 3},
        {0, 0, 0, none, 1, 1},
        {1, 2, 0, all, 1, 2},
        {2, 3, 0, all, 2, 3},
        {2, 1, 0, none, 1, 1},
        {3, 3, 1, all, 1, 3},
        {3, 3, 2, all, 1, 1},
        {7, -1, 0, all, 1, 1},
    };
    for (const Case& c : cases)
    {
        TextureLayer layer;
        layer.projection = c.projection;
        LwsPluginReader::applyWrapOptions(layer, c.width, c.height, c.caps);
        EXPECT_EQ(layer.addressU, c.u) << c.width << " " << c.height << " " << c.projection;
        EXPECT_EQ(layer.addressV, c.v) << c.width << " " << c.height << " " << c.projection;
    }
}

// Cuts complete plug-in blocks short at many places and checks that the read fails and that no
// emitter or force is left. This holds only if a force or emitter does not stay in the scene until
// its block has been read to the end.
TEST(LwsPluginReader, TruncatedBlocksFailAndKeepNothing)
{
    // The hypervoxel entry names "Emitter" because that is the default object name of SceneText;
    // with another name its channels would be skipped instead of read.
    const std::vector<std::string> whole = {
        "Plugin CustomObjHandler 1 FX_Emitter\n" + EMITTER,
        "Plugin CustomObjHandler 1 FX_Gravity\na 1 b\n1 0.5 -2 2 9\ng0\n0 -1 0.5\nx EndPlugin\n",
        "Plugin CustomObjHandler 1 FX_Wind\na 1 b\n3 2.5 1.5 1 11 12\nt 0.7 0.8 0.9\nt t 13 14 15 16 17\nt 18 19 "
        "20\nx EndPlugin\n",
        "Plugin CustomObjHandler 1 FX_Collision\na 1 b\n0 4.5 0.8 2 1\n21 22\ncollision\n0.25 23\n0 0 0 0 0 "
        "0\nEndPlugin\n",
        hyperVoxels("  { HVObject\n    HVFlags Emitter 0 0 0 2 0 0 0 x\n" + CHANNELS + "  }\n"),
        "Plugin MasterHandler 1 MotionMixer\n{ MotionMixer\n  { Actor\n    AddActor a\n  }\n}\nEndPlugin\n",
    };
    for (const std::string& text : whole)
    {
        // The uncut text must succeed first. Otherwise a text that fails for some other reason
        // would pass all the cuts below.
        ASSERT_TRUE(SceneText(text).read) << text;
        // Cut at every token boundary before "EndPlugin".
        const size_t end = text.rfind("EndPlugin");
        // The first cut falls at the end of the header line, the last at the blank or line end
        // right before "EndPlugin". Should no further separator be found, npos is larger than end
        // and stops the loop.
        for (size_t cut = text.find('\n'); cut < end; cut = text.find_first_of(" \n", cut + 1))
        {
            SceneText s(text.substr(0, cut));
            EXPECT_FALSE(s.read) << text.substr(0, cut);
            EXPECT_TRUE(s.scene.particles.emitters.empty());
            EXPECT_TRUE(s.scene.particles.forces.empty());
        }
    }
}

// Checks that texture layers naming the same image share one texture of the scene's meta, and
// which flags the textures get.
TEST(LwsPluginReader, HyperVoxelImagesAreTheMetasTextures)
{
    // Declared before the scene, which points to it, so that it is destroyed after the scene.
    Meta meta("plug-ins", nullptr);
    Scene scene(&meta);
    Object* object = scene.addObject();
    object->name = "Smoke";
    // Builds a texture block around one image name. The nested "Other" block inside the clip and
    // the Axis entry after the image are there to test that the reader leaves the clip at the
    // right brace.
    const auto image = [](const std::string& name) {
        return "      { TextureBlock x\n        { Image\n          { Clip\n            Still " + name +
               "\n            { Other 1 }\n          }\n        }\n        Axis 1\n      }\n";
    };
    LwsReader reader(hyperVoxels("  { HVObject\n    HVFlags Smoke 0 0 0 2 0 0 0 x\n    { HVTextures\n" +
                                 image("C:smoke.png") + image("C:smoke.png") + image("puff_nodxt.png") +
                                 "    }\n  }\n"));
    ASSERT_TRUE(readPlugins(reader, scene));
    HVObject* hv = object->getHyperVoxels();
    ASSERT_NE(hv, nullptr);
    ASSERT_EQ(hv->textureLayers.size(), 3u);
    // Three layers but two textures: the repeated name is found again instead of being added a
    // second time.
    ASSERT_EQ(meta.textures.size(), 2u);
    // A drive letter gains a slash after its colon.
    EXPECT_EQ(meta.textures[0]->name, "C:/smoke.png");
    // The first two layers must hold the same pointer, not merely textures of equal name.
    EXPECT_EQ(hv->textureLayers[0]->texture, meta.textures[0].get());
    EXPECT_EQ(hv->textureLayers[1]->texture, meta.textures[0].get());
    EXPECT_EQ(hv->textureLayers[2]->texture, meta.textures[1].get());
    EXPECT_EQ(meta.textures[0]->flags, uint32_t(TEXTURE_STAGED | TEXTURE_MIPMAPPED));
    // "_nodxt": not staged, so never turned into a compressed format.
    EXPECT_EQ(meta.textures[1]->flags, uint32_t(TEXTURE_MIPMAPPED));
    // The entries after the image are still read.
    EXPECT_EQ(hv->textureLayers[2]->axis, 1);
}
