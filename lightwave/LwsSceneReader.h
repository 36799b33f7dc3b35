#pragma once

#include "lightwave/LwsReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class Bone;
class File;
class Light;
class LoadingProgress;
class Node;
class Object;
class PolyMesh;
class Scene;
class Camera;

// Reads one LightWave scene file (LWSC version 3) into an empty scene: a
// counting pass sizes the object, light and camera lists, then a keyword
// pass fills them, loads the object layers through the installed content
// loader and reads the scene-wide settings. Parent and target links are
// resolved after the keyword pass, so a link may name an item written
// later in the file. Keywords are compared exactly; every token that is no
// keyword is passed over. One reader reads one file.
class LwsSceneReader
{
public:
    // Items of a kind are numbered by their introducing keywords; an id's
    // top hexadecimal digit names the kind.
    static constexpr uint32_t FIRST_UNUSED_ID = 0x50000000;
    // Parent and target chains are cut at this many links.
    static constexpr int32_t MAX_CHAIN = 256;

    // `source` opens the scene file and every file it names; `progress`
    // may be null.
    LwsSceneReader(Scene& scene, File* source, LoadingProgress* progress, float progressStart, float progressSpan);
    ~LwsSceneReader();
    LwsSceneReader(const LwsSceneReader&) = delete;
    LwsSceneReader& operator=(const LwsSceneReader&) = delete;

    // The light's shadow softness for a "ShadowFuzziness" value.
    static float shadowSoftness(float fuzziness);
    // The object file name after "LoadObjectLayer" and its layer number on
    // line `line`, from token `first` on: the tokens up to the first one
    // that ends in ".lwo", at most to the end of the line, joined as they
    // stood, with a separator after a drive's colon; none when the line
    // holds no more. `next` becomes the index after the name.
    static std::string objectFileName(const LwsTokens& tokens, size_t first, uint32_t line, size_t& next);
    // An object loaded from this file is an occluder, unseen by camera.
    static bool makesOccluder(const std::string& objectFileName);

    // Reads the named file through the source. False when it is missing
    // ("File not found!" in the log), unreadable, or refused (reported).
    bool readFile(const std::string& fileName);
    // Reads scene text already in memory; `fileName` becomes the scene's
    // file name and names the file in reports.
    bool readText(std::string_view text, const std::string& fileName);

private:
    enum Kind
    {
        KIND_NONE,
        KIND_OBJECT,
        KIND_LIGHT,
        KIND_CAMERA,
        KIND_BONE,
    };
    // A ParentItem or TargetItem, resolved after the keyword pass. Bone ids
    // count among the bones of the holder current when the link was read.
    struct Link
    {
        Node* node;
        uint32_t id;
        PolyMesh* holder;
        bool target;
    };
    using Handler = void (LwsSceneReader::*)();

    bool checkHeader();
    // Counts the items in any case and anywhere; false (reported) without a
    // camera.
    bool countItems();
    void createItems();
    void readKeywords();
    void finish();
    static const std::unordered_map<std::string_view, Handler>& keywords();

    // The items at the current indices; null when there is none.
    Node* currentItem();
    Object* currentObject();
    Light* currentLight();
    Camera* currentCamera();
    // The object at the next object index, created when the counting pass
    // saw fewer; moves the loading progress.
    Object* nextObject();
    // The object's own copy of its first mesh, made on the first call, which
    // holds its bones; null for an object without a polygon mesh.
    PolyMesh* boneHolder(Object& object);

    // Keyword readers: each reads its arguments (also when there is no item
    // to apply them to) and leaves the index after them.
    void readFirstFrame();
    void readLastFrame();
    void readPreviewFirstFrame();
    void readPreviewLastFrame();
    void readFramesPerSecond();
    void readAmbientColor();
    void readAmbientIntensity();
    void readGlobalLightIntensity();
    void readGlobalFlareIntensity();
    void readLoadObjectLayer();
    void readAddNullObject();
    void readUnseenByCamera();
    void readObjectMotion();
    void readHController();
    void readPController();
    void readBController();
    void readPathAlignLookAhead();
    void readRotationOrder();
    void readObjectMaterial();
    void readUnaffectedByFog();
    void readShadowOptions();
    void readPivotPosition();
    void readPivotRotation();
    void readParentItem();
    void readTargetItem();
    void readBumpDisplacement();
    void readBoneFalloffType();
    void readAddBone();
    void readBoneName();
    void readBoneMotion();
    void readBoneRestPosition();
    void readBoneRestDirection();
    void readBoneRestLength();
    void readBoneStrength();
    void readScaleBoneStrength();
    void readBoneLimitedRange();
    void readBoneMinRange();
    void readBoneMaxRange();
    void readAffectDiffuse();
    void readAffectSpecular();
    void readLightType();
    void readLightQuality();
    void readLightConeAngle();
    void readLightEdgeAngle();
    void readAddLight();
    void readLightName();
    void readExcludeLight();
    void readLightMotion();
    void readLightColor();
    void readLightFalloffType();
    void readLightRange();
    void readLightIntensity();
    void readAffectOpenGL();
    void readLightProjImage();
    void readShadowType();
    void readShadowMapSize();
    void readShadowFuzziness();
    void readLensFlare();
    void readFlareIntensity();
    void readLensFlareOptions();
    void readFlareNominalDistance();
    void readLensFlareFade();
    void readFlareRotationAngle();
    void readAddCamera();
    void readCameraName();
    void readCameraMotion();
    void readViewAxis();
    void readZoomFactor();
    void readEyeSeparation();
    void readBGImage();
    void readBackdropColor();
    void readFogType();
    void readFogMinDistance();
    void readFogMaxDistance();
    void readFogColor();
    void readBackdropFog();
    void readGridNumber();
    void readGridSize();
    void readPlugin();
    void readComment();

    // Plug-in blocks, dispatched by class in readPlugin (the one place a
    // reader of further plug-in data joins): the motion handler's data (only
    // the parenter's is read, and discarded), the object-replacement levels
    // of detail, and the rest of a block, passed over up to and past its
    // "EndPlugin".
    void readItemMotionHandler();
    void readObjReplacementHandler();
    void skipPlugin();

    // An object file name after "LoadObjectLayer": the tokens up to the
    // first one ending in ".lwo", at most to the end of the line; none when
    // the line (of the layer number) holds no more.
    std::string readObjectFileName(uint32_t line);
    // The rest of the keyword's line (names may hold blanks); none when the
    // line ends with the keyword.
    std::string readName();
    // A motion block into the node's channels, or read and dropped.
    void readMotion(Node* node);
    void readLink(bool target);
    void loadSound(Object* object, const std::string& fileName);

    // The item an id names; null for none.
    Node* itemById(uint32_t id, PolyMesh* holder) const;
    // True when `to` is `from` or lies on a parent or target chain of it.
    static bool reaches(Node* from, Node* to);
    void dropItemsNotIntroduced();
    void resolveLinks();
    // Cuts the links whose chains would pass MAX_CHAIN.
    void capChains();
    void dropExcludedLightsOutOfRange();

    Scene& m_scene;
    File* m_source;
    LoadingProgress* m_progress;
    float m_progressStart;
    float m_progressSpan;
    std::string m_fileName;
    LwsReader m_reader{std::string_view()};

    size_t m_objectCount = 0;
    size_t m_lightCount = 0;
    size_t m_cameraCount = 0;
    bool m_defaultLight = false;

    Kind m_kind = KIND_NONE;
    int32_t m_objectIndex = -1;
    int32_t m_lightIndex = -1;
    int32_t m_cameraIndex = -1;
    int32_t m_boneIndex = -1;
    // The current bone; null when its object has no mesh to hold it.
    Bone* m_bone = nullptr;
    // Each object's bone holder once it declared bones (null: none).
    std::unordered_map<Object*, PolyMesh*> m_boneHolders;
    std::vector<Link> m_links;
    // The line of the keyword being read, for the truncation report.
    uint32_t m_keywordLine = 0;
};
