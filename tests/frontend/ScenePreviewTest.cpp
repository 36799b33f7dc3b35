/*
 * Checks the scene scanner on literal texts and the archive reader on damaged files. The first two
 * tests call scanScenePreview directly. The last one writes a good archive with writeSceneFile,
 * then reads shortened and altered copies of it by relative name from a temporary working folder.
 */
#include "ProjectTestSupport.h"
#include "frontend/ScenePreview.h"

#include <gtest/gtest.h>

TEST(ScenePreview, TheScanFindsTheKeysInAnyCaseAndTheLastOccurrenceWins)
{
    // PreviewLastFrame occurs twice in different case, as 20 and then 90, and the later 90 counts.
    // The closing CameraName has no value and adds no camera.
    const ScenePreview p = scanScenePreview("LWSC 3\npreviewfirstframe 10\nPreviewLastFrame 20\nPREVIEWLASTFRAME 90\n"
                                            "FramesPerSecond 29.97\nCameraName \"Long name\"\nCameraName Top;x\n"
                                            "CameraName");
    EXPECT_EQ(p.firstFrame, 10.0);
    EXPECT_EQ(p.lastFrame, 90.0);
    EXPECT_DOUBLE_EQ(p.framesPerSecond, 29.97);
    EXPECT_EQ(p.cameras, (std::vector<std::string>{"Long name", "Top;x"}));
    const ScenePreview none = scanScenePreview("");
    EXPECT_EQ(none.framesPerSecond, 1.0);
    EXPECT_TRUE(none.cameras.empty());
    // An unclosed quote takes the rest of the text.
    EXPECT_EQ(scanScenePreview("CameraName \"open").cameras, std::vector<std::string>{"open"});
}

TEST(ScenePreview, NumbersAreReadWithAPointUnderEveryLocale)
{
    ScopedLocale german("de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(scanScenePreview("FramesPerSecond 12.5").framesPerSecond, 12.5);
}

TEST(ScenePreview, DamagedArchivesAreRefused)
{
    TempDir dir;
    WorkingDir here(dir.path());
    writeSceneFile(dir / "good.qzs", sceneText(0, 30, 30, {"A"}));
    const std::string good = readWholeFile(dir / "good.qzs");
    ScenePreview p;
    ASSERT_EQ(readScenePreviewFile("good.qzs", p), ScenePreviewError::None);
    // Lengths 0, 7, 14 and so on, all below the full size: a missing tail must be reported too.
    for (size_t cut = 0; cut < good.size(); cut += 7)
    {
        dir.write("cut.qzs", good.substr(0, cut));
        EXPECT_NE(readScenePreviewFile("cut.qzs", p), ScenePreviewError::None) << cut;
    }
    std::string flipped = good;
    // The first 16 bytes stay as they are.
    for (size_t i = 16; i < flipped.size(); i += 5)
        flipped[i] = char(flipped[i] ^ 0x5A);
    dir.write("flipped.qzs", flipped);
    readScenePreviewFile("flipped.qzs", p);  // anything but a crash
}
