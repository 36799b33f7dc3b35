#pragma once

#include "lightwave/LWO2Object.h"
#include "lightwave/LwoReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class File;

// Reads an LWO2 object file into plain records (LWO2Object.h). The file is
// read whole, once, and walked chunk by chunk; every chunk and sub-chunk is
// read inside its declared size (clamped to its parent's) and the walk goes
// on behind it and its pad byte. A chunk that runs past the end of the file
// is dropped whole with a report; what came before it stays. A FORM that
// claims more bytes than the file holds is reported the same way, however
// short the file (a file cut where a chunk ends). Problems after
// the first of a load go to the log, so a load makes at most one load-error
// report (none when the caller has reported the file's damage before: then
// they all go to the log). All state belongs to the load: loads do not
// disturb one another.
class LWO2Reader
{
public:
    // Opens `fileName` through a clone of `source`, reads it and parses it.
    // Null, with a report, when the file cannot be opened or is no LWO2 file.
    // Without `reportDamage` the problems of a file that is read all the
    // same (`LWO2Object::damaged`) go to the log only.
    static std::unique_ptr<LWO2Object> readFile(const File& source, const char* fileName, bool reportDamage = true);
    // Parses the bytes of a whole file; `fileName` names it in reports.
    static std::unique_ptr<LWO2Object> read(const uint8_t* data, size_t size, const char* fileName,
                                            bool reportDamage = true);

private:
    LWO2Reader(const char* fileName, bool reportDamage);

    // What the chunks of the current layer refer to.
    struct LayerState
    {
        // Index of the layer in `LWO2Object::layers`; −1 before any layer.
        int32_t layer = -1;
        // First point of the latest PNTS chunk: point indices add it.
        uint32_t pointOffset = 0;
        // Type, first polygon and count of the latest POLS chunk: polygon
        // indices of PTAG and VMAD refer to it.
        uint32_t polygonType = 0;
        uint32_t polygonOffset = 0;
        uint32_t polygonCount = 0;
        // The layer's first UV map and first colour map of each name, as
        // indices in `LWO2Layer::vertexMaps`: where a VMAD finds its map.
        std::unordered_map<std::string, size_t> uvMaps;
        std::unordered_map<std::string, size_t> colorMaps;
    };

    void walk(const uint8_t* data, size_t size);
    // Reports the chunk at `offset`, with `left` bytes from there to the
    // end of the file, as running past that end.
    void pastTheEnd(const uint8_t* chunk, size_t left, size_t offset);
    void readChunk(uint32_t id, LwoReader data);
    void finish();
    // Reports the load's first problem; later ones go to the log.
    void problem(const std::string& message);

    LWO2Layer& currentLayer();
    // Makes `layer` the current layer; it replaces an earlier layer of its
    // number.
    void startLayer(LWO2Layer layer);
    // Leaves out the layers that a later layer of their number replaced.
    void removeReplacedLayers();
    void readLayer(LwoReader data);
    void readPoints(LwoReader data);
    void readPolygons(LwoReader data);
    void readFacePolygons(LwoReader data, LWO2Layer& layer);
    void readPolygonTags(LwoReader data);
    void readTags(LwoReader data);
    void readVertexMap(LwoReader data);
    void readVertexMapPolygons(LwoReader data);
    // Appends a map to the current layer; the index of the map.
    size_t addVertexMap(LWO2Layer& layer, LWO2VertexMap map);
    void readSurface(LwoReader data);
    // Leaves out polygons that name points their layer does not have.
    void dropBadPolygons();

    std::unique_ptr<LWO2Object> m_object;
    LayerState m_state;
    // Index in `LWO2Object::layers` of the layer of each number. A replaced
    // layer keeps its place until the walk ends, so indices stay valid and
    // a replacement costs no search.
    std::unordered_map<int32_t, size_t> m_layerIndex;
    std::vector<size_t> m_replacedLayers;
    std::unordered_set<std::string> m_tagNames;
    std::unordered_set<std::string> m_surfaceNames;
    int m_problems = 0;
    bool m_reportDamage = true;
};
