#pragma once

#include <cstdint>
#include <string_view>

class File;
class HVObject;
class LwsReader;
class Node;
class Object;
class Scene;
class TextureLayer;
struct AnimatedFloat;

// Reads the data of the plug-ins a scene file keeps between "Plugin" and
// "EndPlugin" that the program understands: the four particle-effect
// servers of the custom-object class, the HyperVoxels of the volumetric
// class and the motion mixer of the master class (read over). Effects go
// into the scene's particle system, HyperVoxel renderers onto the objects
// their data name.
//
// Everything is read through the scene's token readers. When the text ends
// inside a plug-in, the effect being read is dropped and the reader's
// `truncated` flag tells the scene reader to fail the load.
class LwsPluginReader
{
public:
    // The texture address modes a device offers for HyperVoxel textures.
    struct AddressCaps
    {
        bool border = true;
        bool clamp = true;
        bool mirror = true;
        // Separate u and v modes.
        bool independentUV = true;
    };

    // `file` finds the image files of HyperVoxel textures; may be null.
    LwsPluginReader(LwsReader& reader, Scene& scene, File* file);

    // The data of a plug-in of the given class, standing after the class
    // token, up to and past its "EndPlugin"; effects go on currentObject.
    // False, with nothing read, for a class other than the custom-object,
    // volumetric and master classes.
    bool readPlugin(std::string_view pluginClass, Node* currentObject);

    // A custom-object server, standing after its index and name: the
    // particle effects on `owner`. The emitter reads up to and past its
    // "EndPlugin", the others stop before it. False (nothing read) for
    // other servers.
    bool readCustomObject(std::string_view server, Node* owner);
    // The volumetric class, standing on the token after the class.
    void readHyperVoxels();
    // The master class's "MotionMixer" block, standing after the server
    // name: read over whole, nothing is kept.
    void readMotionMixer();

    void readEmitter(Node* owner);
    void readGravity(Node* owner);
    void readWind(Node* owner);
    void readCollision(Node* owner);

    // A LightWave wrap type (0 reset, 1 repeat, 2 mirror, 3 edge) as a
    // texture address mode.
    static int32_t addressMode(int32_t wrapType, const AddressCaps& caps);
    // Both wrap types of "WrapOptions" into the layer, with the projection
    // read so far.
    static void applyWrapOptions(TextureLayer& layer, int32_t widthType, int32_t heightType, const AddressCaps& caps);

    // The modes of the devices the program draws on (every mode in GL).
    AddressCaps addressCaps;

private:
    // readPlugin without the end: false for a class it does not read.
    bool readPluginData(std::string_view pluginClass, Node* currentObject);
    void skip(int32_t count);
    // False after moving past the "}" that closes the block being read, or
    // at the end of the text (noted as a truncation).
    bool moreEntries();
    // Up to and past the next "EndPlugin".
    void skipPastEnd();
    // The token after the next one, without moving.
    std::string_view peekAt(size_t ahead) const;
    Object* findObject(std::string_view name) const;
    void readHyperVoxelObject(HVObject*& current);
    void readChannels(HVObject& hv);
    // One channel line; false for a name that is not a channel.
    bool readChannel(std::string_view name, HVObject& hv);
    // A float and a flag token, with an envelope block when the flag is "1".
    void readAnimatedChannel(AnimatedFloat& value);
    void readColourChannel(AnimatedFloat* rgb);
    void readTextures(HVObject& hv);
    void readTextureBlock(TextureLayer& layer);
    void readTextureSource(TextureLayer& layer, int32_t blockType);
    void readTextureMap(TextureLayer& layer);
    void readImage(TextureLayer& layer);

    LwsReader& m_reader;
    Scene& m_scene;
    File* m_file;
};
