/*
 * Implements OVComboBox and its two look-and-feels. The box sets ownLookAndFeel on itself. That
 * look-and-feel paints the face frame, creates the label with the box's label look-and-feel and
 * positions it, and draws the dark pop-up menu, colouring ticked entries instead of drawing a
 * tick. Wheel events step the selection through findItemAtIndex and trySelectIndex, skipping
 * disabled and untickable entries. Untickable choices are reported to the listener. The destructor
 * clears the pointers to the menu's and the box's look-and-feels.
 */
#include "ui/toolkit/OVComboBox.h"

#include "core/Numeric.h"
#include "ui/toolkit/EmbeddedTypefaces.h"
#include "ui/toolkit/UntickableItemCustomCallback.h"

//==================================================================================================
void OVComboBox::CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // When drawText is false the label draws nothing, so only the box's face shows.
    if (drawText)
        juce::LookAndFeel_V4::drawLabel (g, label);
}

OVComboBox::CustomComboBoxLabel::CustomComboBoxLabel (const juce::String& name, const juce::String& text, juce::LookAndFeel* lookAndFeel)
    : juce::Label (name, text)
{
    setLookAndFeel (lookAndFeel);
}

OVComboBox::CustomComboBoxLabel::~CustomComboBoxLabel()
{
    // The label keeps only a pointer to the look-and-feel, so the pointer is cleared before the
    // label goes.
    setLookAndFeel (nullptr);
}

//==================================================================================================
OVComboBox::OVComboBoxLookAndFeel::OVComboBoxLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xfc161616));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xff383838));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xffd9d9d9));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xffd9d9d9));
    setColour (juce::Label::textColourId, juce::Colour (0xffd9d9d9));
    setColour (currentItemColourId, juce::Colour (0xff96be0d));
    // Fonts that have no typeface of their own fall back to the embedded face through this
    // default.
    setDefaultSansSerifTypeface (loadTypeface());
}

juce::Typeface::Ptr OVComboBox::OVComboBoxLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    // Every font gets the same face, whatever its name or style.
    return loadTypeface();
}

juce::Typeface::Ptr OVComboBox::OVComboBoxLookAndFeel::loadTypeface()
{
    // The face is loaded on the first call and then cached for the look-and-feel's lifetime.
    if (typeface == nullptr)
        typeface = EmbeddedTypefaces::inter();

    return typeface;
}

void OVComboBox::OVComboBoxLookAndFeel::setLabelBounds (juce::Rectangle<int> bounds)
{
    // Once set, these bounds are used for every label positioned by this look-and-feel; nothing
    // here unsets them.
    hasCustomLabelBounds = true;
    customLabelBounds = bounds;
}

//==================================================================================================
void OVComboBox::OVComboBoxLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
    g.setColour (juce::Colour (0xff7c7c7c));
    g.drawRoundedRectangle (1.0f, 1.0f, (float) (width - 2), (float) (height - 2), 5.0f, 1.0f);
}

void OVComboBox::OVComboBoxLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                           bool isSeparator, bool isActive, bool isHighlighted,
                                                           bool isTicked, bool hasSubMenu, const juce::String& text,
                                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                                           const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 76));
        // The separator is a 1 px line at the row's vertical centre, inset 10 px on each side,
        // with a text alpha of 76.
        g.fillRect (area.getX() + 10, area.getY() + juce::jmax (0, area.getHeight()) / 2, juce::jmax (0, area.getWidth() - 20), 1);
        return;
    }

    auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour (juce::PopupMenu::textColourId);
    // The row area inset by 1 px on each side, with its width and height clamped at zero.
    juce::Rectangle<int> r (area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2));

    if (isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle ((float) (area.getX() + 5), (float) (area.getY() + 1), (float) juce::jmax (0, r.getWidth() - 8),
                                (float) r.getHeight(), 4.0f);
        textColour = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else
    {
        // Inactive entries are drawn at half alpha.
        textColour = textColour.withMultipliedAlpha (isActive ? 1.0f : 0.5f);
    }

    // The horizontal inset is at most 5 px and a twentieth of the width below that: a width of 60
    // gives 3.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);

    auto font = getPopupMenuFont();
    // The font is capped to the row height / 1.3. Example: a 20 px row gives r of 18 and a cap of
    // about 13.8.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;
    if (font.getHeight() > maxFontHeight)
        font.setHeight (juce::jlimit (0.1f, 10000.0f, maxFontHeight));
    g.setFont (font);

    if (icon != nullptr)
    {
        const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    // A gap of half the capped height is left before the text, with or without an icon.
    r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));

    // Ticked entries (set by markSelection for nested boxes) show in the accent colour instead of
    // a tick mark; this overrides the highlight colour too.
    if (isTicked)
        textColour = findColour (currentItemColourId);
    g.setColour (textColour);

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * font.getAscent();
        // The chevron takes a strip of 0.6 of the font's ascent from the right edge and is drawn 2
        // px left of it.
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX() - 2.0f;
        const auto halfHeight = arrowHeight * 0.5f;
        const auto centreY = (float) r.getCentreY();

        juce::Path path;
        path.startNewSubPath (x, centreY - halfHeight);
        path.lineTo (x + halfHeight, centreY);
        path.lineTo (x, centreY + halfHeight);
        g.strokePath (path, juce::PathStrokeType (2.0f));
    }

    r.removeFromRight (3);
    // The text is fitted to one line in what is left after the icon gap, the chevron and a 3 px
    // gap.
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font.withHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void OVComboBox::OVComboBoxLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator is a fifth of the standard height (25 gives 5), or 10 when no standard
        // height is given.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 5 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);

    // The height is always 20. The font cap above changes only the measured width, which is the
    // text width plus 20.
    idealHeight = 20;
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 20;
}

//==================================================================================================
void OVComboBox::OVComboBoxLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                                      int, int, int, int, juce::ComboBox& box)
{
    auto* ovBox = dynamic_cast<OVComboBox*> (&box);
    if (ovBox == nullptr)
        return;

    const auto image = ovBox->getFaceImage();
    const auto layout = ovBox->getFaceLayout();

    if (layout == -1 || image == nullptr)
        return;

    // Frame 1 is used only for the 2-frame layout while the pop-up is open or the box is pressed;
    // layout 0 always shows frame 0.
    const auto frame = layout == 1 && (box.isPopupActive() || isButtonDown) ? 1 : 0;

    if (image->isVectorImage())
    {
        if (auto drawable = image->getDrawable())
            drawable->draw (g, 1.0f, juce::AffineTransform::translation (0.0f, (float) (-frame * height)));
        return;
    }

    image->drawWithin (g, { 0, 0, width, height }, { 0, frame * height, width, height });
}

juce::Font OVComboBox::OVComboBoxLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // A fixed 15 px font; getTypefaceForFont maps its default sans-serif name to the embedded
    // face.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain);
}

juce::Label* OVComboBox::OVComboBoxLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // Only OVComboBoxes carry a label look-and-feel; any other box gets the framework's label.
    if (auto* ovBox = dynamic_cast<OVComboBox*> (&box))
        return new CustomComboBoxLabel ({}, {}, ovBox->getLabelLookAndFeel());

    return juce::LookAndFeel_V4::createComboBoxTextBox (box);
}

void OVComboBox::OVComboBoxLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Custom bounds win; otherwise the label fills the box inset by 1 px.
    if (hasCustomLabelBounds)
        label.setBounds (customLabelBounds);
    else
        label.setBounds (1, 1, juce::jmax (0, box.getWidth() - 2), juce::jmax (0, box.getHeight() - 2));

    // The font is set on each positioning, so a font set on the label elsewhere is replaced on the
    // next resize.
    label.setFont (getComboBoxFont (box));
}

//==================================================================================================
OVComboBox::OVComboBox (int tag, OVControlsListener* listener, std::shared_ptr<OVImage> image)
    : OVComboBoxWithTag (tag),
      labelLookAndFeel (std::make_shared<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel> (true)),
      faceLayout (1),
      faceFrameCount (2),
      faceImage (std::move (image)),
      controlsListener (listener)
{
    // The look-and-feel is a member, so the destructor must clear it before the member is
    // destroyed.
    setLookAndFeel (&ownLookAndFeel);

    if (controlsListener != nullptr)
    {
        // The framework's listener list ignores a listener that is already registered.
        addListener (controlsListener);
    }

    if (faceImage != nullptr)
    {
        // Half the image height, since the face is a 2-frame strip.
        if (faceImage->isVectorImage())
            setBounds (0, 0, (int) faceImage->getWidth(), (int) (faceImage->getHeight() * 0.5f));
        else
            setBounds (0, 0, faceImage->getLogicalSize().x, faceImage->getLogicalSize().y / 2);
    }
}

OVComboBox::OVComboBox (int tag)
    : OVComboBoxWithTag (tag),
      labelLookAndFeel (std::make_shared<CustomComboBoxLabel::CustomComboBoxLabelLookAndFeel> (true))
{
    setLookAndFeel (&ownLookAndFeel);
}

OVComboBox::~OVComboBox()
{
    // Runs in the destructor body, before ownLookAndFeel is destroyed, so no component still
    // points at it.
    clearLookAndFeels();
}

void OVComboBox::setImage (std::shared_ptr<OVImage> image)
{
    // Layout 0 draws only frame 0; the bounds set for a 2-frame face stay as they are.
    faceLayout = 0;
    faceFrameCount = 1;
    faceImage = std::move (image);
    repaint();
}

void OVComboBox::setLabelBounds (juce::Rectangle<int> bounds)
{
    ownLookAndFeel.setLabelBounds (bounds);
    // resized makes the look-and-feel position the label again, which applies the new bounds now.
    resized();
}

//==================================================================================================
void OVComboBox::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);
    repaint();
}

void OVComboBox::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);
    repaint();
}

void OVComboBox::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event passes to the parent when the pop-up is open, stepping is off, the event comes
    // from a child such as the label, or there is no vertical movement.
    if (isPopupActive() || ! wheelSteppingEnabled || e.eventComponent != this
        || Numeric::approximatelyEqual (wheel.deltaY, 0.0f))
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    if (! wheel.isSmooth)
    {
        // A notched wheel steps once per event; moving up (positive deltaY) goes to the previous
        // entry.
        stepSelection (wheel.deltaY > 0.0f ? -1 : 1);
        return;
    }

    // A smooth wheel builds up deltaY * 5, and each whole unit is one step. Example: 0.5 gives
    // 2.5, so two steps up with 0.5 kept. Exactly 1.0 does not step yet.
    wheelAccumulator += wheel.deltaY * 5.0f;

    while (wheelAccumulator > 1.0f)
    {
        wheelAccumulator -= 1.0f;
        stepSelection (-1);
    }

    while (wheelAccumulator < -1.0f)
    {
        wheelAccumulator += 1.0f;
        stepSelection (1);
    }
}

//==================================================================================================
void OVComboBox::clearLookAndFeels()
{
    // The root menu is dropped first, so the pop-ups built from it no longer point at a
    // look-and-feel a view may be about to destroy.
    getRootMenu()->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

bool OVComboBox::stepSelection (int delta)
{
    const auto count = getNumItems();

    // The search starts next to the selection. With none selected (-1), a delta of +1 starts at 0,
    // and a delta of -1 starts at -2 and stops at once.
    for (auto position = getSelectedItemIndex() + delta; juce::isPositiveAndBelow (position, count); position += delta)
        if (trySelectIndex (position))
            return true;

    return false;
}

bool OVComboBox::trySelectIndex (int position)
{
    auto* item = findItemAtIndex (position);

    // Untickable entries are recognised by the type of their custom callback and are never
    // selected by stepping.
    if (item == nullptr || dynamic_cast<UntickableItemCustomCallback*> (item->customCallback.get()) != nullptr
        || ! item->isEnabled)
        return false;

    setSelectedId (item->itemID, juce::sendNotificationAsync);
    return true;
}

juce::PopupMenu::Item* OVComboBox::findItemAtIndex (int position) const
{
    int n = 0;

    for (juce::PopupMenu::MenuItemIterator iterator (*getRootMenu(), true); iterator.next();)
    {
        auto& item = iterator.getItem();

        // Only entries with a non-zero id are counted, so separators and section headers take no
        // position; the recursive iterator walks the sub-menus depth-first.
        if (item.itemID != 0 && n++ == position)
            return &item;
    }

    return nullptr;
}

void OVComboBox::untickableItemChosen (int itemId)
{
    // Stored before the listener is told, so the listener can read it through
    // getLastUntickableItemId.
    lastUntickableItemId = itemId;

    if (controlsListener != nullptr)
        controlsListener->controlChanged (this, OVControlsListener::ControlAction::untickableItemChosen);
}
