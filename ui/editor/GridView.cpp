/*
 * Lays the tiles out with a wrapping FlexBox row and sizes the grid so that three columns and
 * their gaps fit exactly.
 */
#include "ui/editor/GridView.h"

#include "ui/editor/FlexLayouts.h"

void GridView::layoutItems (const std::vector<juce::Component*>& tiles)
{
    const auto count = (int) tiles.size();
    // With 7 tiles (7 - 1) / 3 = 2, plus one gives 3 rows; with 0 to 3 tiles the result is 1.
    // Hidden tiles are counted here too.
    auto rows = (count - 1) / columns;
    rows = rows <= 0 ? 1 : rows + 1;

    auto box = FlexLayouts::box (juce::FlexBox::Direction::row, juce::FlexBox::AlignContent::flexStart,
                                 juce::FlexBox::AlignItems::stretch, juce::FlexBox::JustifyContent::flexStart,
                                 juce::FlexBox::Wrap::wrap);

    const auto g = (float) gap;
    int index = 0;

    for (auto* tile : tiles)
    {
        if (tile == nullptr || ! tile->isVisible())
            continue;

        // Inner edges get a full gap and outer edges none, except the right edge of the last
        // column, which gets 0.6 of a gap; neighbouring tiles end up 2 gaps apart.
        const auto column = index % columns, row = index / columns;
        box.items.add (juce::FlexItem (*tile).withMinWidth ((float) itemSize.x)
                                             .withMinHeight ((float) itemSize.y)
                                             .withMargin ({ row > 0 ? g : 0.0f,
                                                            column < columns - 1 ? g : 0.6f * g,
                                                            row < rows - 1 ? g : 0.0f,
                                                            column > 0 ? g : 0.0f }));
        ++index;
    }

    // For 160-wide tiles and a gap of 5: 4 gaps (20) + 480 + 3 = 503, matching the margins above.
    const auto width = (int) ((float) (2 * columns - 2) * g + (float) (columns * itemSize.x) + 0.6f * g);
    // For 3 rows of 90: 4 gaps (20) + 270 = 290.
    const auto height = (2 * rows - 2) * gap + rows * itemSize.y;
    setSize (width, height);
    box.performLayout (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height));
}
