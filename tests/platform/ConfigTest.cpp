#include "TestSupport.h"
#include "platform/config/Config.h"

#include <gtest/gtest.h>

namespace
{
struct ConfigFixture : ::testing::Test
{
    TempDir home, machine;
    ScopedEnv userEnv{"XDG_CONFIG_HOME", home.path()};
    ScopedEnv machineEnv{"XDG_CONFIG_DIRS", machine.path()};
};
}

TEST_F(ConfigFixture, TypedValuesRoundTrip)
{
    EXPECT_FALSE(config::readInt("S", "Width"));
    ASSERT_TRUE(config::writeInt("S", "Width", 1024));
    ASSERT_TRUE(config::writeString("S", "Path", "/opt/glim\\dir\nline2"));
    EXPECT_EQ(config::readInt("S", "Width"), 1024u);
    EXPECT_EQ(config::readString("S", "Path"), "/opt/glim\\dir\nline2");
    EXPECT_FALSE(config::readString("S", "Width")) << "a number is not a text";
    EXPECT_FALSE(config::readInt("S", "Path")) << "a text is not a number";
    EXPECT_FALSE(config::readInt("Other", "Width"));
    ASSERT_TRUE(config::remove("S", "Width"));
    EXPECT_FALSE(config::readInt("S", "Width"));
    EXPECT_TRUE(config::readString("S", "Path"));
}

TEST_F(ConfigFixture, UserFileOverridesMachineFile)
{
    machine.write("glimmerhold.conf",
                  "[Software\\Corvane Studio\\Glimmerhold]\nLanguage = i:1031\nInstallPath = s:/usr/share/glim\n");
    EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "Language"), 1031u);
    ASSERT_TRUE(config::writeInt(config::MACHINE_SECTION, "Language", 1033));
    EXPECT_EQ(config::readInt(config::MACHINE_SECTION, "Language"), 1033u);
    EXPECT_EQ(config::readString(config::MACHINE_SECTION, "InstallPath"), "/usr/share/glim");
    EXPECT_EQ(readWholeFile(machine / "glimmerhold.conf").find("1033"), std::string::npos)
        << "the machine file is never written";
}

TEST_F(ConfigFixture, DamagedLinesAreIgnored)
{
    home.write("glimmerhold.conf", "garbage\n[S]\nA = i:12\nB = x:3\nC = i:notanumber\nD = i:99999999999\n= i:4\n[broken\n");
    EXPECT_EQ(config::readInt("S", "A"), 12u);
    EXPECT_FALSE(config::readInt("S", "B"));
    EXPECT_FALSE(config::readInt("S", "C"));
    EXPECT_FALSE(config::readInt("S", "D"));
    ASSERT_TRUE(config::writeInt("S", "E", 5));
    EXPECT_EQ(config::readInt("S", "A"), 12u) << "a write keeps the other values";
}

TEST_F(ConfigFixture, TextsKeepTheirOuterBlanks)
{
    for (const std::string text : {"/opt/glim ", "  lead", "tab\t", " \t "})
    {
        ASSERT_TRUE(config::writeString("S", "T", text));
        EXPECT_EQ(config::readString("S", "T"), text) << '"' << text << '"';
    }
    home.write("glimmerhold.conf", "[S]\r\nN = i:12  \r\nT = s:dos\r\n");
    EXPECT_EQ(config::readInt("S", "N"), 12u) << "blanks after a number do not matter";
    EXPECT_EQ(config::readString("S", "T"), "dos") << "a DOS line end is not part of the text";
}
