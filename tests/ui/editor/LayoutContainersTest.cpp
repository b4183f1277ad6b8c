/*
 * Checks the pixel arithmetic of the editor's layout containers: a tile grid, a settings panel and
 * its category, a settings row, and a selectable list. Each test gives a container plain Block
 * components of known size, then compares the bounds the container assigned against fixed
 * rectangles. The settings tests share a fixture whose look and feel lives for the whole test. Two
 * of them also render snapshots at scales 1 and 2 to read back background and veil colours.
 */
#include "support/GuiHarness.h"
#include "ui/editor/CategoryComponent.h"
#include "ui/editor/GridView.h"
#include "ui/editor/SelectableItemsContainer.h"
#include "ui/editor/SettingsRow.h"
#include "ui/toolkit/SharedOrbisonicLookAndFeel.h"
#include "ui/toolkit/UiFonts.h"

#include <gtest/gtest.h>

namespace
{
    /** A component of a fixed size filled with one colour. */
    struct Block : juce::Component
    {
        // The default colour is opaque white, which the disabled-panel test reads back as
        // 0xffffffff where the block is drawn.
        Block (int width, int height, juce::uint32 argb = 0xffffffff) : colour (argb) { setSize (width, height); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (colour)); }
        juce::uint32 colour;
    };

    /** Counts the wheel moves that reach it. */
    struct WheelCounter : juce::Component
    {
        // Only wheel events delivered to this component itself are counted, so a count that stays
        // put shows that a child kept the event.
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { ++moves; }
        int moves = 0;
    };

    // Every tile is 168 by 72, the same item size the grid tests set, so the expected cells assume
    // that size.
    std::vector<std::unique_ptr<Block>> tiles (int count)
    {
        std::vector<std::unique_ptr<Block>> made;
        for (int i = 0; i < count; ++i)
            made.push_back (std::make_unique<Block> (168, 72));
        return made;
    }

    // The pointers do not own anything; the caller's unique_ptrs keep the blocks alive while the
    // container lays them out.
    std::vector<juce::Component*> pointers (const std::vector<std::unique_ptr<Block>>& blocks)
    {
        std::vector<juce::Component*> list;
        for (const auto& block : blocks)
            list.push_back (block.get());
        return list;
    }
}

// The table implies three columns, a 10 px gap and a fixed width of 527. Height grows by one row
// per three tiles: 4 tiles need two rows, 72 + 10 + 72 = 154, and 7 need three, 236. Zero tiles
// still report one row of 72.
TEST (GridViewTest, SizeTableForTheVisibleTileCounts)
{
    const struct { int tiles; int width, height; } table[] = {
        { 0, 527, 72 }, { 1, 527, 72 }, { 3, 527, 72 }, { 4, 527, 154 }, { 7, 527, 236 },
    };

    for (const auto& row : table)
    {
        GridView grid;
        // The position is set before layout so the test can check that layoutItems keeps the
        // top-left at (11, 13) and changes only the size.
        grid.setTopLeftPosition (11, 13);
        grid.setItemSize ({ 168, 72 });
        auto blocks = tiles (row.tiles);
        for (auto& block : blocks)
            grid.addAndMakeVisible (*block);

        grid.layoutItems (pointers (blocks));
        EXPECT_EQ (grid.getBounds(), juce::Rectangle<int> (11, 13, row.width, row.height)) << row.tiles << " tiles";
        for (auto& block : blocks)
            EXPECT_EQ (block->getWidth(), 168);
    }
}

TEST (GridViewTest, TilesFillTheCellsRowByRowAndAnInvisibleTileTakesNoCell)
{
    GridView grid;
    grid.setItemSize ({ 168, 72 });
    auto blocks = tiles (5);
    for (auto& block : blocks)
        grid.addAndMakeVisible (*block);

    blocks[4]->setVisible (false);
    grid.layoutItems (pointers (blocks));
    // The cell step is 168 + 10 = 178 across and 72 + 10 = 82 down, so the fourth visible tile
    // wraps to (0, 82). The hidden fifth tile gets no cell.
    const juce::Point<int> expected[] = { { 0, 0 }, { 178, 0 }, { 356, 0 }, { 0, 82 } };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (blocks[(size_t) i]->getBounds(), juce::Rectangle<int> (expected[i].x, expected[i].y, 168, 72)) << i;

    // Hiding the second tile moves the third and fourth one cell back.
    blocks[1]->setVisible (false);
    // The expected positions are those of a fresh pass over only the visible tiles, so the third
    // tile takes the freed second cell at x 178.
    grid.layoutItems (pointers (blocks));
    EXPECT_EQ (blocks[2]->getPosition(), juce::Point<int> (178, 0));
    EXPECT_EQ (blocks[3]->getPosition(), juce::Point<int> (356, 0));
}

//==================================================================================================
struct SettingsContainersTest : ::testing::Test
{
    // The shared look and feel is built before any component in a test body and destroyed after
    // them.
    SharedOrbisonicLookAndFeel lookAndFeel;
};

TEST_F (SettingsContainersTest, AnEmptyPanelIsFourHighAndStacksFromY2)
{
    CategoryContentWrap panel;
    panel.setBounds (3, 5, 400, 100);
    panel.layoutItems();
    // An empty panel keeps its width and shrinks to 4, which is 2 px of padding above and below.
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (3, 5, 400, 4));

    Block block (50, 30);
    // addItem relayouts by itself. The 30 px item makes the panel 30 + 4 = 34 high and is inset 14
    // px on each side: 400 − 28 = 372 wide.
    panel.addItem (&block);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (3, 5, 400, 34));
    EXPECT_EQ (block.getBounds(), juce::Rectangle<int> (14, 2, 372, 30));
}

TEST_F (SettingsContainersTest, OnlyTheLastVisibleRowDrawsNoSeparatorAndOtherItemsAreStackedUntouched)
{
    CategoryComponent category ("Options");
    category.setBounds (0, 0, 500, 50);
    SettingsRow first ("First"), second ("Second"), third ("Third");
    Block other (10, 20);

    // Rows are 41 high and other components keep their own height. The stack therefore runs y 2,
    // 43, 63 and 104, and the block gets the inner width 500 − 28 = 472.
    category.addRow (&first);
    category.addRow (&other);
    category.addRow (&second);
    category.addRow (&third);

    EXPECT_TRUE (first.getShowSeparator());
    EXPECT_TRUE (second.getShowSeparator());
    EXPECT_FALSE (third.getShowSeparator());
    EXPECT_EQ (first.getBounds(), juce::Rectangle<int> (14, 2, 472, 41));
    EXPECT_EQ (other.getBounds(), juce::Rectangle<int> (14, 43, 472, 20));
    EXPECT_EQ (second.getY(), 63);
    EXPECT_EQ (third.getY(), 104);
    EXPECT_EQ (category.getPanel().getHeight(), 41 * 3 + 20 + 4);

    third.setVisible (false);
    // After the third row is hidden, fitHeight moves the missing separator to the second row. The
    // category becomes the 36 px title plus the panel, 36 + 41·2 + 20 + 4 = 142.
    category.fitHeight();
    EXPECT_TRUE (first.getShowSeparator());
    EXPECT_FALSE (second.getShowSeparator());
    EXPECT_EQ (category.getHeight(), 36 + 41 * 2 + 20 + 4);
    EXPECT_EQ (category.getTitleLabel().getBounds(), juce::Rectangle<int> (2, 0, 496, 36));
    EXPECT_EQ (category.getPanel().getBounds(), juce::Rectangle<int> (0, 36, 500, 41 * 2 + 20 + 4));
}

TEST_F (SettingsContainersTest, ADisabledPanelVeilsItsRows)
{
    CategoryContentWrap panel;
    // setDefaultColours gives the background 0xff1b1b1b, sampled at x 5 inside the 14 px margin
    // where no item is drawn.
    panel.setDefaultColours();
    panel.setBounds (0, 0, 200, 100);
    Block white (50, 30);
    panel.addItem (&white);

    // Sample coordinates are multiplied by the render scale, so the same logical point is read at
    // both scales.
    for (const auto scale : { 1.0f, 2.0f })
    {
        panel.setEnabled (true);
        const auto enabled = GuiHarness::snapshot (panel, scale, "enabled");
        EXPECT_EQ (enabled.getPixelAt ((int) (50 * scale), (int) (10 * scale)).getARGB(), 0xffffffffu);
        EXPECT_EQ (enabled.getPixelAt ((int) (5 * scale), (int) (10 * scale)).getARGB(), 0xff1b1b1bu);

        panel.setEnabled (false);
        const auto veiled = GuiHarness::snapshot (panel, scale, "disabled").getPixelAt ((int) (50 * scale), (int) (10 * scale));
        // 0x1b at alpha 0x99 over white.
        const auto expected = juce::Colours::white.overlaidWith (juce::Colour (0x991b1b1b));
        // Red and blue allow 2 steps of rounding from blending the 0x99-alpha veil; alpha must
        // stay opaque.
        EXPECT_NEAR (veiled.getRed(), expected.getRed(), 2) << scale;
        EXPECT_NEAR (veiled.getBlue(), expected.getBlue(), 2) << scale;
        EXPECT_EQ (veiled.getAlpha(), 0xff);
    }
}

TEST_F (SettingsContainersTest, RowPlacesControlsLinksAndAfterLabelComponents)
{
    SettingsRow row ("Label");
    row.setText ("Send usage data", createUiFont (14.0f));
    row.setBounds (0, 0, 500, 41);
    // The controls area is inset 5 on each side and 2 at the bottom: 500 − 10 = 490 wide and 41 −
    // 2 = 39 high.
    EXPECT_EQ (row.getControlsArea(), juce::Rectangle<int> (5, 0, 490, 39));

    // Controls are packed to the right end, 16 apart, centred vertically on the tallest.
    Block small (40, 20), tall (60, 30);
    row.addControl (&small);
    row.addControl (&tall);
    // The tall control ends at 435 + 60 = 495, the area's right edge, and is placed at y (39 − 30)
    // / 2 rounded down to 4. The small one ends at 419, 16 before it, at y 4 + (30 − 20) / 2 = 9.
    EXPECT_EQ (tall.getBounds(), juce::Rectangle<int> (435, 4, 60, 30));
    EXPECT_EQ (small.getBounds(), juce::Rectangle<int> (379, 9, 40, 20));

    // Resized to nothing: the layout stays.
    row.setSize (0, 41);
    row.setSize (500, 0);
    EXPECT_EQ (row.getControlsArea(), juce::Rectangle<int> (5, 0, 490, 39));
    EXPECT_EQ (row.getLabel().getBounds(), juce::Rectangle<int> (5, 0, 490, 39));
    EXPECT_EQ (tall.getBounds(), juce::Rectangle<int> (435, 4, 60, 30));

    // A link that fills the row sits at the strip's start plus the first margin.
    SettingsRow linkRow ({});
    linkRow.setBounds (0, 0, 500, 41);
    juce::HyperlinkButton link ("Privacy policy", {});
    link.setSize (485, 20);
    linkRow.addControl (&link);
    // At x 10 and 485 wide, the link ends at 495, the same right edge as the controls area.
    EXPECT_EQ (link.getBounds(), juce::Rectangle<int> (10, 9, 485, 20));

    // After-label components follow the label's measured text; hidden controls leave a 0-high strip.
    Block badge (30, 12), second (8, 8);
    small.setVisible (false);
    tall.setVisible (false);
    row.addAfterLabel (&badge);
    row.addAfterLabel (&second);
    row.setSize (500, 41);
    // The label text starts at x 5, and its measured width is rounded up. The badge sits 10 past
    // the text, and the second component sits 10 past the badge: 10 + 30 + 10 = 50.
    const auto textEnd = 5 + (int) std::ceil (row.getLabel().getFont().getStringWidthFloat ("Send usage data"));
    EXPECT_EQ (badge.getBounds(), juce::Rectangle<int> (textEnd + 10, 0, 30, 12));
    EXPECT_EQ (second.getBounds(), juce::Rectangle<int> (textEnd + 50, 0, 8, 8));
}

TEST_F (SettingsContainersTest, SelectableListMovesItsMarkerOnlyToExistingItemsAndConsumesTheWheel)
{
    // A counting parent makes visible which wheel events escape to it.
    WheelCounter parent;
    parent.setSize (300, 300);
    SelectableItemsContainer list;
    parent.addAndMakeVisible (list);
    list.setBounds (0, 0, 200, 200);
    // The highlight is sized once; selectItem only moves it to the selected item's y.
    list.getHighlight().setSize (200, 30);

    Block a (200, 30), b (200, 40), c (200, 30);
    for (auto* item : { &a, &b, &c })
        list.addItem (item);
    // Items stack with 5 px gaps: a at 0, b at 30 + 5 = 35, c at 35 + 40 + 5 = 80. The list keeps
    // its own bounds.
    EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 35, 200, 40));
    EXPECT_EQ (c.getY(), 80);
    EXPECT_EQ (list.getBounds(), juce::Rectangle<int> (0, 0, 200, 200));

    list.selectItem (2);
    EXPECT_EQ (list.getHighlight().getBounds(), juce::Rectangle<int> (0, 80, 200, 30));
    // Both -1 and 3 lie outside the three items, so neither index changes the selection or the
    // marker.
    for (const auto ignored : { -1, 3 })
    {
        list.selectItem (ignored);
        EXPECT_EQ (list.getSelectedIndex(), 2);
        EXPECT_EQ (list.getHighlight().getPosition(), juce::Point<int> (0, 80));
    }

    // A plain child passes the wheel on to its parent; the list and its items do not.
    Block plain (10, 10);
    parent.addAndMakeVisible (plain);
    // The plain block has no wheel handler, so the event reaches the parent once; the list and its
    // item keep theirs.
    GuiHarness::mouseWheel (plain, { 5.0f, 5.0f }, 0.5f);
    EXPECT_EQ (parent.moves, 1);
    GuiHarness::mouseWheel (list, { 5.0f, 5.0f }, 0.5f);
    GuiHarness::mouseWheel (a, { 5.0f, 5.0f }, 0.5f);
    EXPECT_EQ (parent.moves, 1);
}
