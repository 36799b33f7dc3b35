/*
 * A libFuzzer entry point that tests the reader's output by using it: rejected input returns
 * early, and an accepted object has its layers, surfaces and clips visited in turn. Nothing is
 * compared; a bad index or count can show up as a crash or sanitizer report.
 */
#include "lightwave/LWO2Reader.h"

#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as an LWO2 file and walks what the records hold the
// way the binding does: polygons' corners, map values, frame names and
// gradient envelopes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto object = LWO2Reader::read(data, size, "fuzz.lwo");
    if (!object)
        return 0;
    // Volatile, so the compiler cannot drop the sums and the reads that feed them.
    volatile float sink = 0.0f;
    for (const LWO2Layer& layer : object->layers)
    {
        for (const LWO2Polygon& polygon : layer.polygons)
        {
            const uint32_t* index = layer.polygonIndices(polygon);
            // No range check here: the walk relies on the reader accepting only indices below
            // points.size().
            for (uint32_t c = 0; c < polygon.vertexCount; ++c)
                sink = sink + layer.points[index[c]].x;
        }
        for (const LWO2VertexMap& map : layer.vertexMaps)
        {
            for (size_t i = 0; i < map.pointCount(); ++i)
                for (uint32_t k = 0; k < map.width; ++k)
                    sink = sink + map.value(i)[k] + layer.points[map.points[i]].y;
            for (size_t i = 0; i < map.polygonEntryCount(); ++i)
                for (uint32_t k = 0; k < map.width; ++k)
                    sink = sink + map.polygonValue(i)[k] + layer.points[map.polygonPoints[i]].z;
        }
    }
    for (const LWO2Surface& surface : object->surfaces)
        for (const LWO2Block& block : surface.blocks)
            for (int channel = 0; channel < 4; ++channel)
                sink = sink + float(block.gradientEnvelope(channel).keys.size());
    // An empty sequence has no last frame to name, so it is passed over.
    for (const LWO2Clip& clip : object->clips)
        if (clip.sequence.frameCount() > 0)
            sink = sink + float(clip.sequence.frameName(clip.sequence.end).size());
    return 0;
}
