#include "ReportCapture.h"
#include "render/Display.h"
#include "render/FormatRequirement.h"

#include <gtest/gtest.h>

namespace
{
std::vector<const FormatDescription*> wholeTable()
{
    std::vector<const FormatDescription*> list;
    for (size_t i = 0; i < formatTableSize(); ++i)
        list.push_back(&formatTable()[i]);
    return list;
}
}

TEST(FormatTable, HasItsRowsInOrder)
{
    EXPECT_EQ(formatTableSize(), 71u);
    EXPECT_STREQ(formatTable()[0].name, "R8G8B8");
    EXPECT_STREQ(formatTable()[70].name, "CxV8U8");
    const FormatDescription* d24s8 = findFormatDescription(75);
    ASSERT_NE(d24s8, nullptr);
    EXPECT_EQ(d24s8->channels[0], channel(8));
    EXPECT_EQ(d24s8->channels[1], channel(24));
    EXPECT_EQ(d24s8->flags, 0x6u);
    const FormatDescription* met = findFormatDescription(formatTable()[50].format);
    EXPECT_STREQ(met->name, "MET_4_4_4_2_NV");
    EXPECT_EQ(met->channels[3], channel(16, 1, 2));
    EXPECT_EQ(findFormatDescription(12345), nullptr);
}

TEST(FormatRequirement, DepthRequirementRanksTheDepthFormats)
{
    const FormatRequirement r = Display::depthStencilRequirement();
    struct Case
    {
        const char* name;
        int32_t score;
    } cases[] = {{"D24FS8", 133425}, {"D24S8", 132913}, {"D24X4S4", 116529}, {"D32F_LOCKABLE", 100656},
                 {"D32", 100145},    {"D24X8", 100145}, {"D16", 67385},     {"D15S1", 67385},
                 {"D16_LOCKABLE", 67384}};
    for (const Case& c : cases)
    {
        const FormatDescription* d = nullptr;
        for (size_t i = 0; i < formatTableSize(); ++i)
            if (std::string(formatTable()[i].name) == c.name)
                d = &formatTable()[i];
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(r.score(*d), c.score) << c.name;
    }
    for (size_t i = 0; i < formatTableSize(); ++i)
    {
        if (!(formatTable()[i].flags & FORMAT_DEPTH))
        {
            EXPECT_EQ(r.score(formatTable()[i]), -1) << formatTable()[i].name;
        }
    }

    // Chosen from the whole table, then with the winner gone, and so on.
    std::vector<const FormatDescription*> list = wholeTable();
    std::vector<std::string> order;
    while (const FormatDescription* best = r.chooseBest(list))
    {
        order.push_back(best->name);
        list.erase(std::find(list.begin(), list.end(), best));
    }
    const std::vector<std::string> expected = {"D24FS8", "D24S8", "D24X4S4", "D32F_LOCKABLE", "D32",
                                               "D24X8",  "D15S1", "D16",     "D16_LOCKABLE"};
    EXPECT_EQ(order, expected) << "equal scores keep the table order";
}

TEST(FormatRequirement, LimitsTiesAndPreferenceFlags)
{
    FormatRequirement r;
    r.minimum[1] = channel(15);
    for (uint32_t& m : r.maximum)
        m = channel(32, 2, 2);
    r.allowedFlags = 0xFFFFFFFF;
    const FormatDescription d15{1, "D15", {0, 15, 0, 0}, 16, 0x2};
    const FormatDescription d14{2, "D14", {0, 14, 0, 0}, 16, 0x2};
    EXPECT_GE(r.score(d15), 0);
    EXPECT_EQ(r.score(d14), -1);

    const FormatDescription a{3, "A", {0, 16, 0, 0}, 16, 0x2}, b{4, "B", {0, 16, 0, 0}, 16, 0x2};
    EXPECT_EQ(r.chooseBest({&a, &b}), &a);
    EXPECT_EQ(r.chooseBest({}), nullptr);

    // Avoiding a flag makes the format without it win over an equal one listed first.
    FormatRequirement rt;
    rt.preferred[0] = rt.preferred[1] = rt.preferred[2] = rt.preferred[3] = channel(8);
    for (uint32_t& m : rt.maximum)
        m = channel(32, 2, 2);
    rt.allowedFlags = FORMAT_DISPLAY;
    rt.allowButAvoid(FORMAT_NEWER_SET);
    EXPECT_EQ(rt.allowedFlags, 0x11u);
    EXPECT_EQ(rt.m_preferredFlags, std::vector<uint32_t>{0xFFFFFFEF});
    const FormatDescription* abgr = findFormatDescription(32);
    const FormatDescription* argb = findFormatDescription(21);
    EXPECT_EQ(rt.chooseBest({abgr, argb}), argb);
    const FormatDescription* argb4 = findFormatDescription(26);

    // A thirteenth preference is reported at level 3 and ignored.
    FormatRequirement many = rt;
    many.m_preferredFlags.assign(12, 0x1);
    const int32_t twelve = many.score(*argb4);
    many.m_preferredFlags.push_back(0x1);
    ReportCapture capture(3);
    EXPECT_EQ(many.score(*argb4), twelve);
    ASSERT_EQ(ReportCapture::shown().size(), 1u);
    EXPECT_EQ(ReportCapture::shown()[0].message, "duplicated preference flags?");
}
