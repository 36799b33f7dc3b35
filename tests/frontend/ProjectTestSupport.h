#pragma once

#include "SetupTestSupport.h"
#include "foundation/ArchiveWriter.h"
#include "foundation/DiskFile.h"
#include "frontend/ScenePreview.h"
#include "platform/dialogs/MemoryPrompter.h"
#include "platform/dialogs/MemoryToolkit.h"

#include <filesystem>
#include <string>
#include <vector>

// A scene file of the front end: a SARC archive with the id and flag byte
// given, holding `scene` under `entry`.
inline void writeSceneFile(const std::string& path, const std::string& scene, uint16_t id = SCENE_FILE_ID,
                           uint8_t flags = 1, const char* entry = SCENE_FILE_SCENE)
{
    // The writer appends to an archive that exists: start afresh.
    std::filesystem::remove(path);
    DiskFile disk("");
    ArchiveWriter writer(&disk);
    ASSERT_TRUE(writer.openArchive(path.c_str(), id, flags)) << writer.error();
    ASSERT_TRUE(writer.create(entry));
    ASSERT_EQ(writer.write(scene.data(), uint32_t(scene.size())), scene.size());
    ASSERT_TRUE(writer.close());
    ASSERT_TRUE(writer.finish()) << writer.error();
}

// The text of a scene with a preview range and cameras.
inline std::string sceneText(double first, double last, double fps, const std::vector<std::string>& cameras)
{
    std::string s = "LWSC\n3\n\nFirstFrame 0\nPreviewFirstFrame " + std::to_string(first) + "\nPreviewLastFrame " +
                    std::to_string(last) + "\nFramesPerSecond " + std::to_string(fps) + "\n";
    for (const std::string& c : cameras)
        s += "AddCamera 30000000\nCameraName " + c + "\nShowCamera 1 2\n";
    return s;
}

// The front end in memory, in a working folder of its own.
struct ProjectFixture : SetupFixtureBase
{
    void SetUp() override
    {
        SetupFixtureBase::SetUp();
        project.InstallPath = (folder.path() + "/").c_str();
    }

    std::string text(uint16_t id) const { return loadLocalizedString(id); }

    TempDir folder;
    WorkingDir here{folder.path()};
    dialogs::MemoryToolkit toolkit;
    dialogs::MemoryPrompter prompter;
};
