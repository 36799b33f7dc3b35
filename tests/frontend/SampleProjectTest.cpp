#include "TestSupport.h"
#include "frontend/ScenePreview.h"
#include "player/ProjectFile.h"
#include "player/ProjectSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

// The sample's project file is what the writer writes for it: the sample
// archive, and video from 0 to 36 s.
TEST(SampleProject, IsInTheWritersFormat)
{
    ProjectSettings expected;
    expected.SceneFile = "demo.sar";
    expected.VideoStartTime = 0;
    expected.VideoEndTime = 36;
    EXPECT_EQ(readWholeFile(GLIM_SAMPLE_PROJECT), projectFileText(expected));
}

// Every help page the program opens exists in both languages.
TEST(HelpPages, EveryPageExists)
{
    for (const char* folder : {"qzhelp", "qzhelp_en"})
        for (const char* page : {"index.html", "VideoExport.html", "SettingsDialog.html"})
        {
            const std::string path = std::string(GLIM_HELP_DIR) + "/" + folder + "/" + page;
            EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
            EXPECT_NE(readWholeFile(path).find("</html>"), std::string::npos) << path;
        }
}
