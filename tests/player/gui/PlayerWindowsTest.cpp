/*
 * Creates the help, info and overlay-text windows and checks their captions, layout and drawn
 * pixels. The layout tests measure the columns with the Gui's own font, so they hold for both
 * languages without fixed text widths. The pixel tests draw with renderOnBlack first and then look
 * at the lit area or at single colours. A window that starts hidden has to be made visible before
 * that step, or there is nothing to find.
 */
#include "GuiFixture.h"
#include "platform/text/Font.h"
#include "player/LocalizedString.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/PlayerWindows.h"

#include <string>

// The player's help, info and overlay-text windows on a 1024 × 768 screen.
using PlayerWindows = GuiFixtureOf<1024, 768>;

namespace
{
// Counts the separators plus one, so "a\nb" has 2 lines, an empty text has 1 and a newline at the
// end adds an empty line. The text must not be null.
int lineCount(const char* text)
{
    int n = 1;
    for (const char* p = text; *p; ++p)
        n += *p == '\n';
    return n;
}
}

TEST_F(PlayerWindows, HelpStartsHiddenAndShowsWithItsTitleBar)
{
    GuiDialog* help = createHelpWindow(*gui, LANGUAGE_ENGLISH);
    ASSERT_EQ(gui->windowCount(), 1u);
    EXPECT_FALSE(help->isVisible());
    EXPECT_TRUE(help->hasTitleBar());
    EXPECT_STREQ(help->getCaption(), "Help");
    renderOnBlack();
    // Hidden means that not a single pixel is drawn, title bar included.
    EXPECT_EQ(lit().count, 0);

    help->setVisible(true);
    renderOnBlack();
    // The title bar on the 20 rows above (10, 30), its caption in white.
    EXPECT_TRUE(near(200, 10, 128, 26, 26)) << std::hex << rgb(200, 10);
    // Rows 10 and 29 are the first and the last row of the title bar; row 9 just above must still
    // be black.
    EXPECT_TRUE(near(200, 29, 128, 26, 26));
    EXPECT_EQ(rgb(200, 9), 0u);
    int white = 0;
    // A pixel counts as caption when it is bright and its three channels lie within 30 of each
    // other, which leaves out the red of the bar and tolerates softened glyph edges.
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 60; ++x)
            white += level(x, y) > 200 && near(x, y, level(x, y), level(x, y), level(x, y), 30);
    EXPECT_GT(white, 5) << "the caption";
    // The panel's top is dark blue, its bottom the lighter blue.
    EXPECT_TRUE(near(help->getScreenRect().right - 3, 31, 20, 41, 82, 3)) << std::hex << rgb(300, 31);
    // From the panel's top at 30 this leaves 530 rows, enough for 33 lines of 16, which take 528.
    EXPECT_EQ(help->getScreenRect().bottom, 560);
}

TEST_F(PlayerWindows, HelpColumnsHoldTheirWidestLinesInBothLanguages)
{
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
    {
        // A separate Gui for each language starts without windows, so the two help windows cannot
        // influence each other.
        Gui own(engine, nullptr);
        GuiDialog* help = createHelpWindow(own, language);
        // Must hold before the casts below, which take the first child as the key column and the
        // second as the text column.
        ASSERT_EQ(help->childCount(), 2u);
        const auto* keys = static_cast<GuiControlStatic*>(help->child(0));
        const auto* texts = static_cast<GuiControlStatic*>(help->child(1));
        // Both columns need the same number of lines, because a key and its description are
        // matched by nothing but their row.
        EXPECT_EQ(lineCount(keys->getCaption()), 33);
        EXPECT_EQ(lineCount(texts->getCaption()), 33);
        EXPECT_EQ(keys->getRect().left, 2);
        text::Font& font = *own.font();
        // The width of a text with several lines is that of its widest line, so one comparison
        // covers the whole column.
        const int64_t keyWidth = font.measure(keys->getCaption()).width;
        const int64_t textWidth = font.measure(texts->getCaption()).width;
        EXPECT_GT(texts->getRect().left, 2 + keyWidth) << "no key runs into its text";
        EXPECT_GT(help->getRect().width(), texts->getRect().left + textWidth) << "no text runs out of the panel";
        EXPECT_LE(font.measure(texts->getCaption()).height, help->getRect().height());
        EXPECT_EQ(font.measure(texts->getCaption()).height, 33 * 16);
    }
    EXPECT_STREQ(localizedString(300, LANGUAGE_GERMAN), "Hilfe");
}

TEST_F(PlayerWindows, HelpLinesPairEachKeyWithWhatItDoes)
{
    // Line i of the key column and of the text column, in both languages.
    // S moves back and D right in English as in German.
    const struct
    {
        // The index is zero-based, so 32 is the last of the 33 lines.
        int line;
        // The umlauts are written as UTF-8 bytes. One literal is split after \xBC because the "c"
        // that follows is a hex digit and would be read as part of the escape.
        const char *germanKey, *englishKey, *german, *english;
    } rows[] = {
        {0, "Pfeiltaste hoch", "Cursor up", "Animation abspielen", "Animation play"},
        {5, "Bild hoch/runter", "Pg up/Pg down", "Globale Lichtintensitaet +/-", "Global light intensity +/-"},
        {10, "S", "S", "R\xC3\xBC" "ckw\xC3\xA4rts bewegen", "Move back"},
        {11, "D", "D", "Nach rechts bewegen", "Move right"},
        {17, "Leertaste", "Space", "Freiflugmodus an/aus", "Free-flight mode on/off"},
        {31, "F7/F8", "F7/F8", "Stereo Parameter: Extrusion -/+", "Stereo 3D paremeter: Extrusion -/+"},
        {32, "O", "O", "Animationsreset", "Animation restart"},
    };
    // Steps past n newlines and cuts up to the next one. For the last line the search finds
    // nothing, and the huge length makes substr run to the end. An n beyond the last line would
    // wrap to 0 and return the first line, so the index must exist.
    auto line = [](const char* text, int n) {
        std::string s = text;
        size_t begin = 0;
        for (int i = 0; i < n; ++i)
            begin = s.find('\n', begin) + 1;
        return s.substr(begin, s.find('\n', begin) - begin);
    };
    for (uint16_t language : {LANGUAGE_GERMAN, LANGUAGE_ENGLISH})
    {
        Gui own(engine, nullptr);
        GuiDialog* help = createHelpWindow(own, language);
        const char* keys = help->child(0)->getCaption();
        const char* texts = help->child(1)->getCaption();
        const bool german = language == LANGUAGE_GERMAN;
        for (const auto& r : rows)
        {
            EXPECT_EQ(line(keys, r.line), german ? r.germanKey : r.englishKey) << r.line;
            EXPECT_EQ(line(texts, r.line), german ? r.german : r.english) << r.line;
        }
    }
}

TEST_F(PlayerWindows, HelpTextsAreLitInsideThePanelOnly)
{
    GuiDialog* help = createHelpWindow(*gui, LANGUAGE_GERMAN);
    help->setVisible(true);
    help->setHasTitleBar(false);
    // With the title bar and the background gone, whatever is lit comes from the two text columns.
    help->setHideBackground(true);
    renderOnBlack();
    const Lit l = lit();
    const GuiRect r = help->getScreenRect();
    // Asserted first, because the bounds below would say nothing about a picture without text.
    ASSERT_GT(l.count, 1000);
    EXPECT_GE(l.left, r.left);
    // The lit bounds name the last lit pixel, whereas the rectangle's right and bottom lie one
    // past its last pixel, hence "less than" here.
    EXPECT_LT(l.right, r.right);
    EXPECT_GE(l.top, r.top);
    EXPECT_LT(l.bottom, r.bottom);
}

TEST_F(PlayerWindows, InfoWindowHoldsTheStatisticsText)
{
    GuiDialog* help = createHelpWindow(*gui, LANGUAGE_GERMAN);
    // Receives the text control that createInfoWindow places inside the window; the caller later
    // fills it through this pointer.
    GuiControlStatic* text = nullptr;
    GuiDialog* info = createInfoWindow(*gui, LANGUAGE_GERMAN, &text, help);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getParent(), info);
    EXPECT_FALSE(info->isVisible());
    EXPECT_TRUE(info->hasTitleBar());
    EXPECT_STREQ(info->getCaption(), "Info");
    EXPECT_EQ(info->getRect().top, 30);
    EXPECT_EQ(info->getRect().width(), 400);
    EXPECT_EQ(info->getRect().height(), 100);
    EXPECT_GE(info->getRect().left, 400);
    EXPECT_GT(info->getRect().left, help->getScreenRect().right) << "the panels do not overlap";

    Gui alone(engine, nullptr);
    // Without a help window to stay clear of, the left edge is exactly 400, and null is accepted
    // for the text pointer too.
    EXPECT_EQ(createInfoWindow(alone, LANGUAGE_ENGLISH, nullptr, nullptr)->getRect().left, 400);

    text->setCaption("Kamera 1: Cam\n\nZeit: 2.5");
    info->setVisible(true);
    renderOnBlack();
    // Row 80 lies halfway down the panel, which runs from 30 to 130.
    EXPECT_TRUE(near(600, 80, 41, 82, 163)) << std::hex << rgb(600, 80);
}

TEST_F(PlayerWindows, OverlayTextSitsInTheBottomRightCorner)
{
    // Empty and null are treated alike: no control is returned, so callers have to expect null.
    EXPECT_EQ(createOverlayText(*gui, "", 1024, 768), nullptr);
    EXPECT_EQ(createOverlayText(*gui, nullptr, 1024, 768), nullptr);
    EXPECT_EQ(gui->windowCount(), 0u) << "no text, no window";

    GuiControlStatic* overlay = createOverlayText(*gui, "Presented by us\nM\xFCnchen 2024", 1024, 768);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(gui->windowCount(), 1u);
    EXPECT_TRUE(overlay->isVisible());
    renderOnBlack();
    const Lit l = lit();
    ASSERT_GT(l.count, 100);
    EXPECT_GE(l.left, 0);
    EXPECT_GE(l.top, 0);
    // The last lit pixel may be 1013 across and 757 down, which leaves 10 free pixels to the edges
    // of a 1024 by 768 screen.
    EXPECT_LE(l.right, 1013);
    EXPECT_LE(l.bottom, 757);
    // A few pixels of slack are allowed, since a glyph need not fill its cell up to the edge.
    EXPECT_GE(l.right, 1010) << "right-aligned";
    EXPECT_GE(l.bottom, 752) << "bottom-aligned";
    // Two lines of 16 above row 758 start at 726; a text broken into more lines would reach
    // higher.
    EXPECT_GE(l.top, 758 - 2 * 16) << "two lines";
}
