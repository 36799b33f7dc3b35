#pragma once

#include <cstdint>
#include <string>

class File;
class LWObjectFile;
class Mesh;
class Scene;

// Object files for scenes: read once per meta and kept in its cache; a file
// that cannot be read is reported once and remembered there as failed, one
// read in spite of damage is remembered as damaged (a meta that knows the
// damage reads the file without reporting it).
LWObjectFile* openLWObjectFile(Scene& scene, File* source, const std::string& fileName);
Mesh* loadLWObjectLayer(Scene& scene, File* source, const std::string& fileName, int32_t layer);
// The first layer whose full mesh name ("<file>:<number>", then a space and
// the layer's name when it has one) is `layerName`.
Mesh* loadLWObjectLayerByName(Scene& scene, File* source, const std::string& fileName, const std::string& layerName);
