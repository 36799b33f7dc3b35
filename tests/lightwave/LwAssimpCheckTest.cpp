// What the writers write, read by another program: the Open Asset Import
// Library's command-line tool ("assimp", Debian's assimp-utils) must see
// the same meshes, materials, vertices and faces in a written object, and
// the same nodes, meshes, cameras, lights and animation channels in a
// written scene, as in the file it was loaded from. Skipped where the tool
// is not installed.
#include "lightwave/LwoWriter.h"
#include "lightwave/LwsWriter.h"

#include "LwsTestSupport.h"
#include "ReportCapture.h"
#include "TestSupport.h"
#include "foundation/DiskFile.h"
#include "lightwave/LWObjectLoading.h"
#include "lightwave/LightWaveLoader.h"
#include "render/Engine.h"
#include "scene/Meta.h"
#include "scene/Scene.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each test loads a file, saves it with the writer into a temporary folder and lets the external
// tool describe both the original and the written file. assimpInfo() runs the tool and turns its
// text into counts and material names, which are compared as strings. Because the original is
// described straight from disk, a loss in the loader shows up as well as one in the writer.
// haveAssimp() has the shell look the command up and must be asked first, as without the tool the
// tests would fail on missing counts instead of being skipped.
bool haveAssimp()
{
    return std::system("command -v assimp >/dev/null 2>&1") == 0;
}

// The counts of "assimp info FILE -r" ("Meshes", "Faces", ...) and the
// names of the materials, with every quoted name the report holds (the
// texture files) under "names".
struct AssimpInfo
{
    // The values stay text, exactly as printed after the colon and its spaces.
    std::map<std::string, std::string> counts;
    std::vector<std::string> materials;
    // The whole output, kept for failure messages and for searching names.
    std::string text;
};

// If the tool cannot be started the result is empty, and the caller notices by the missing counts.
AssimpInfo assimpInfo(const std::string& path)
{
    AssimpInfo info;
    // Error output is merged in, so that a failure message can show why the tool gave no counts.
    const std::string command = "assimp info '" + path + "' -r 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return info;
    char line[4096];
    bool inMaterials = false;
    while (std::fgets(line, sizeof line, pipe))
    {
        std::string s(line);
        info.text += s;
        // Line ends are removed only after the line has gone into text, which keeps them.
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // rfind with position 0 tests for a prefix. Once this heading is seen no more counts are
        // taken, so later lines with a colon cannot be mistaken for one.
        if (s.rfind("Named Materials:", 0) == 0)
        {
            inMaterials = true;
            continue;
        }
        if (inMaterials && s.rfind("    '", 0) == 0 && s.find("' (prop)") != std::string::npos)
        {
            // The name starts after four spaces and a quote. For "    'Red' (prop)" the closing
            // quote is at 8, so 8 − 5 = 3 characters are taken.
            info.materials.push_back(s.substr(5, s.find("' (prop)") - 5));
            continue;
        }
        const size_t colon = s.find(':');
        // Indented lines are details of some other entry and are passed over.
        if (!inMaterials && colon != std::string::npos && colon > 0 && s[0] != ' ')
        {
            size_t v = colon + 1;
            while (v < s.size() && s[v] == ' ')
                ++v;
            // "Meshes:   4" is stored as "Meshes" with "4". try_emplace keeps the first value if a
            // heading comes twice.
            info.counts.try_emplace(s.substr(0, colon), s.substr(v));
        }
    }
    pclose(pipe);
    return info;
}

// The order of the members matters: the meta takes the engine's address and the scene is made by
// the meta, so each must follow the one it uses.
struct Loaded
{
    Engine engine{nullptr};
    Meta meta{"meta", &engine};
    Scene* scene = meta.addScene(std::make_unique<Scene>(&meta));
    std::unique_ptr<DiskFile> files;

    explicit Loaded(const std::string& folder) : files(std::make_unique<DiskFile>((folder + "/;").c_str())) {}
};
}

TEST(LwAssimpCheck, WrittenObjectsReadTheSame)
{
    if (!haveAssimp())
        GTEST_SKIP() << "assimp (Debian package assimp-utils) is not installed; the cross-check is skipped";
    ReportCapture reports(REPORT_LOAD);
    TempDir dir;
    // Subdivision.lwo is left out: Assimp keeps its patches, the loader
    // makes no mesh of them.
    for (const char* name : {"CellShader.lwo", "box_2uv_1unused.lwo", "boxuv.lwo", "concave_self_intersecting.lwo",
                             "hierarchy.lwo", "nonplanar_polygon.lwo", "simple_cube.lwo", "transparency.lwo"})
    {
        SCOPED_TRACE(name);
        // A fresh engine and meta for each file, so that nothing cached from the previous one can
        // take part.
        Loaded loaded(lightwaveData(""));
        LWObjectFile* file = openLWObjectFile(*loaded.scene, loaded.files.get(), name);
        ASSERT_NE(file, nullptr);
        const std::string written = dir / name;
        ASSERT_TRUE(saveLWO2(*file, written));
        const AssimpInfo before = assimpInfo(lightwaveData(name));
        AssimpInfo after = assimpInfo(written);
        for (const char* count : {"Meshes", "Materials", "Vertices", "Faces"})
        {
            // Without this check at() below would throw when the tool could not read the original.
            ASSERT_TRUE(before.counts.count(count)) << before.text;
            // A count absent from the written file's report is compared as an empty string, so it
            // fails with the report shown instead of throwing.
            EXPECT_EQ(before.counts.at(count), after.counts.count(count) ? after.counts.at(count) : "")
                << count << "\n" << after.text;
        }
        // Names and order must both agree.
        EXPECT_EQ(before.materials, after.materials);
        // Fixed numbers as well, since two reports that agree could both be wrong. The 306 faces
        // and 1176 vertices are the polygons and corners the loader's own test counts.
        if (std::string(name) == "hierarchy.lwo")
        {
            EXPECT_EQ(after.counts["Meshes"], "4");
            EXPECT_EQ(after.counts["Materials"], "3");
            EXPECT_EQ(after.counts["Vertices"], "1176");
            EXPECT_EQ(after.counts["Faces"], "306");
        }
        if (std::string(name) == "boxuv.lwo")
        {
            EXPECT_NE(after.text.find("'boxuv.png'"), std::string::npos) << after.text;
        }
    }
}

TEST(LwAssimpCheck, WrittenScenesReadTheSame)
{
    if (!haveAssimp())
        GTEST_SKIP() << "assimp (Debian package assimp-utils) is not installed; the cross-check is skipped";
    InstalledLoader loader;
    ReportCapture reports(REPORT_LOAD);
    struct Case
    {
        std::string folder;
        std::string name;
    };
    // Each scene is paired with the folder in which its objects are found, as the last one may
    // come from elsewhere.
    std::vector<Case> cases = {{lightwaveData(""), "move_x_oldformat_6.lws"},
                               {lightwaveData(""), "move_xz_linear_v3.lws"}};
#ifdef SAMPLE_CONTENT_DIR
    cases.push_back({SAMPLE_CONTENT_DIR, "letters.lws"});
#endif
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Loaded loaded(c.folder);
        ASSERT_TRUE(contentLoader()->loadScene(c.name, *loaded.scene, loaded.files.get(), nullptr, 0.0f, 1.0f));
        // The written scene beside copies of its objects, as Assimp looks
        // for them next to the scene.
        TempDir dir;
        // These are the original objects, not rewritten ones, so a difference in the counts comes
        // from the scene and not from the object writer.
        for (const auto& entry : std::filesystem::directory_iterator(c.folder))
            if (entry.path().extension() == ".lwo")
                std::filesystem::copy_file(entry.path(), dir / entry.path().filename().string());
        const std::string written = dir / c.name;
        ASSERT_TRUE(saveLWS(*loaded.scene, written));
        // The original is read in its own folder, where its objects already lie.
        const AssimpInfo before = assimpInfo(c.folder + "/" + c.name);
        AssimpInfo after = assimpInfo(written);
        for (const char* count : {"Nodes", "Meshes", "Cameras", "Lights", "Vertices", "Faces", "Animation Channels"})
        {
            ASSERT_TRUE(before.counts.count(count)) << before.text;
            EXPECT_EQ(before.counts.at(count), after.counts.count(count) ? after.counts.at(count) : "")
                << count << "\n" << after.text;
        }
        // Fixed numbers are given for this scene alone; for the others agreement with the original
        // is enough.
        if (c.name != "move_x_oldformat_6.lws")
            continue;
        // The 24 vertices are the 6 faces with 4 corners each, counted without sharing.
        for (const auto& [count, value] : std::map<std::string, std::string>{{"Nodes", "6"},
                                                                                {"Meshes", "1"},
                                                                                {"Cameras", "1"},
                                                                                {"Lights", "1"},
                                                                                {"Vertices", "24"},
                                                                                {"Faces", "6"},
                                                                                {"Animation Channels", "1"}})
                EXPECT_EQ(after.counts[count], value) << count;
    }
}
