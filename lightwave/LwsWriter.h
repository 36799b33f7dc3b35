#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

struct AnimatedFloat;
class Envelope;
class Mesh;
class Node;
class Scene;

// Writes a scene as LightWave scene text (LWSC version 3) that the scene
// reader reads back to the same values: the scene's settings, its objects
// (object layers and null objects), lights and cameras with their names,
// motions, links and keywords, among the fixed lines of render, backdrop,
// output, view and grid settings that other programs expect. What the
// format as read here cannot carry (bones, particle effects, HyperVoxels,
// plug-ins, the backdrop picture, the program's own keywords, sounds) is
// left out and named in `leftOut`.
//
// What is written, read back and written again gives the same text: numbers
// are written locale-free with the fewest digits (8 or more) that read back
// as the same float (angles as the degrees the reader turns into the same
// radians); values that are not finite are written as 0; names that would
// not read back as they stand are quoted; envelope keys of unknown shapes,
// and links that the reader would not make (cycles, over-long chains), are
// left out.
class LwsWriter
{
public:
    explicit LwsWriter(std::string& out) : m_out(out) {}

    // The whole scene file.
    void writeScene(const Scene& scene);
    // "NumChannels" and the channel blocks of the node's motion.
    void writeMotion(const Node& node);
    // The value part of a keyword line: a number, or "(envelope)" and its
    // block; with `degrees` the radians are written as degrees.
    void writeAnimatedValue(const AnimatedFloat& value, bool degrees = false);
    // One envelope block; the values (and value handles) in degrees with
    // `degrees`.
    void writeEnvelope(const Envelope& envelope, bool degrees = false);
    // A one-key block for a plain value.
    void writeConstantEnvelope(float value, bool degrees = false);

    // What was left out, one name per kind, in a fixed order.
    const std::vector<std::string>& leftOut() const { return m_leftOut; }

    // A float as written: the value read back through the scene reader's
    // conversion (× π/180 with `degrees`) is the float given.
    static std::string formatFloat(float value, bool degrees = false);

private:
    // A node's parent and target as written.
    struct Links
    {
        const Node* parent = nullptr;
        const Node* target = nullptr;
    };

    void line(const std::string& text);
    void lines(std::initializer_list<const char*> texts);
    void number(float value, bool degrees = false);
    void writeObjects(const Scene& scene);
    void writeLights(const Scene& scene);
    void writeCameras(const Scene& scene);
    void writeLinks(const Node& node);
    void writeNodeKeywords(const Node& node);
    // The id of a node as written, or 0 when it was not written.
    uint32_t idOf(const Node* node) const;
    // The links to write of the nodes written, in the order written: those
    // the reader makes of them.
    void chooseLinks(const std::vector<const Node*>& written);
    // True when `to` is `from` or lies on a chain of links chosen so far.
    bool reaches(const Node* from, const Node* to) const;
    void noteLeftOut(const char* kind);
    void collectLeftOut(const Scene& scene);

    std::string& m_out;
    std::unordered_map<const Node*, uint32_t> m_ids;
    std::unordered_map<const Node*, Links> m_links;
    std::vector<std::string> m_leftOut;
};

// The object file name written after "LoadObjectLayer" for a mesh of the
// object loader: the name of the file it was loaded from, as the scene
// named it; empty for a mesh of no object file.
std::string makeObjectFileName(const Mesh& mesh);

// Writes the scene file at `path`. False, with one report naming the file,
// when it cannot be written; no file is left then. A log line names what
// was left out.
bool saveLWS(const Scene& scene, const std::string& path);
