/*
 * Builds the overlay's help, information and text windows. For the help, both text columns are
 * joined and measured first, because the panel's width and the second column's position depend on
 * the widest lines. The information window takes the finished help window as an optional
 * neighbour, so the help has to be created and sized before it. The dialogs come from the Gui
 * itself, while the overlay text is allocated here and then added to it.
 */
#include "player/gui/PlayerWindows.h"

#include "platform/text/Font.h"
#include "platform/text/TextFormat.h"
#include "player/LocalizedString.h"
#include "player/gui/Gui.h"
#include "player/gui/GuiControlStatic.h"
#include "player/gui/GuiDialog.h"
#include "player/gui/GuiStrings.h"

#include <algorithm>
#include <string>

namespace
{
constexpr float HELP_X = 10.0f;
constexpr float HELP_Y = 30.0f;
constexpr float HELP_HEIGHT = 530.0f;  // 33 lines of 16 pixels, and a little room
constexpr int32_t KEY_X = 2;
constexpr int32_t COLUMN_GAP = 10;
constexpr int32_t RIGHT_MARGIN = 8;
// Where the columns were measured for a narrower font; used when there is
// no font to measure with.
constexpr int32_t FALLBACK_TEXT_X = 100;
constexpr int32_t FALLBACK_WIDTH = 320;

constexpr float INFO_X = 400.0f;
constexpr float INFO_Y = 30.0f;
constexpr float INFO_WIDTH = 400.0f;
constexpr float INFO_HEIGHT = 100.0f;
constexpr int32_t WINDOW_GAP = 10;

// Joins HELP_LINE_COUNT strings with consecutive ids, with a newline between lines and none at the
// end. Line n of the keys therefore stands beside line n of the texts only while both id ranges
// keep the same order.
std::string helpColumn(uint16_t firstId, uint16_t language)
{
    std::string column;
    for (int i = 0; i < HELP_LINE_COUNT; ++i)
    {
        if (i)
            column += '\n';
        column += localizedString(uint16_t(firstId + i), language);
    }
    return column;
}

struct HelpColumns
{
    int32_t keyWidth;
    int32_t textX;
    int32_t textWidth;
    int32_t panelWidth;
};

// Lays the columns out from the left in pixels. Keys 80 wide and texts 200 wide give textX = 2 +
// 80 + 10 = 92 and a panel of 92 + 200 + 8 = 300. Without a font the keys get 98, up to the text
// column at 100, and the texts the remaining 220 of 320.
HelpColumns measureColumns(text::Font* font, const std::string& keys, const std::string& texts)
{
    if (!font)
        return {FALLBACK_TEXT_X - KEY_X, FALLBACK_TEXT_X, FALLBACK_WIDTH - FALLBACK_TEXT_X, FALLBACK_WIDTH};
    HelpColumns c;
    c.keyWidth = int32_t(font->measure(keys).width);
    c.textX = KEY_X + c.keyWidth + COLUMN_GAP;
    c.textWidth = int32_t(font->measure(texts).width);
    c.panelWidth = c.textX + c.textWidth + RIGHT_MARGIN;
    return c;
}

GuiControlStatic* addColumn(GuiDialog& dialog, int32_t x, int32_t width, int32_t height, const std::string& text)
{
    GuiControlStatic* column = dialog.addStatic();
    column->setPosition(float(x), 0.0f);
    column->setSize(float(width), float(height));
    column->setCaption(text.c_str());
    return column;
}
}

GuiDialog* createHelpWindow(Gui& gui, uint16_t language)
{
    const std::string keys = helpColumn(STR_HELP_KEY_FIRST, language);
    const std::string texts = helpColumn(STR_HELP_TEXT_FIRST, language);
    const HelpColumns columns = measureColumns(gui.font(), keys, texts);

    GuiDialog* help = gui.createDialog();
    help->setVisible(false);
    help->setPosition(HELP_X, HELP_Y);
    help->setSize(float(columns.panelWidth), HELP_HEIGHT);
    help->setHasTitleBar(true);
    help->setCaption(localizedString(STR_HELP_TITLE, language));
    help->colours().set(0.1f, 0.2f, 0.4f, 0.8f, 0.1f, 0.2f, 0.4f, 0.8f, 0.2f, 0.4f, 0.8f, 0.8f, 0.2f, 0.4f, 0.8f,
                        0.8f);
    const int32_t height = int32_t(HELP_HEIGHT);
    addColumn(*help, KEY_X, columns.keyWidth, height, keys);
    addColumn(*help, columns.textX, columns.textWidth, height, texts);
    return help;
}

GuiDialog* createInfoWindow(Gui& gui, uint16_t language, GuiControlStatic** text, const GuiDialog* beside)
{
    GuiDialog* info = gui.createDialog();
    info->setVisible(false);
    float x = INFO_X;
    // INFO_X is a minimum. A neighbour ending at 330 would allow 340, so x stays 400; one ending
    // at 460 moves it to 470.
    if (beside)
        x = std::max(x, float(beside->getScreenRect().right + WINDOW_GAP));
    info->setPosition(x, INFO_Y);
    info->setSize(INFO_WIDTH, INFO_HEIGHT);
    info->setHasTitleBar(true);
    info->setCaption(localizedString(STR_INFO_TITLE, language));
    GuiControlStatic* statistics = info->addStatic();
    if (text)
        *text = statistics;
    return info;
}

GuiControlStatic* createOverlayText(Gui& gui, const char* text, int32_t backBufferWidth, int32_t backBufferHeight)
{
    if (!text || !*text)
        return nullptr;
    auto* overlay = new GuiControlStatic(&gui, nullptr);
    overlay->setCaption(text);
    overlay->setPosition(0.0f, 0.0f);
    // With the corner at (0, 0), the shortened size makes the margin: 1024 × 768 gives 1014 × 758.
    // The subtraction is done in 64 bits so that it cannot overflow for extreme sizes.
    overlay->setSize(float(int64_t(backBufferWidth) - 10), float(int64_t(backBufferHeight) - 10));
    overlay->setFormat(text::DT_RIGHT | text::DT_BOTTOM);
    gui.addWindow(overlay);
    return overlay;
}
