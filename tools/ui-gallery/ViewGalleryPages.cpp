/*
 * Builds gallery pages for the meters view, the binaural profile view and the news view. The
 * meters and profile pages derive from PanelSlice, which paints the matching rectangle of the
 * bottom panel's picture under the view. MetersPage feeds its own parameters and peak meters into
 * the view and runs the meter update on a fake clock. ProfilePage fills the view from a library
 * built through test access and can draw one menu's pop-up beside it with the look-and-feel's
 * drawing calls. NewsPage renders its own banner at two scales, and makeViewGalleryPages lists the
 * seven pages.
 */
#include "tools/ui-gallery/ViewGalleryPages.h"

#include "content/OrbisonicDCLoader.h"
#include "tests/support/OrbisonicDCLoaderTestAccess.h"
#include "tools/ui-support/ParameterHost.h"
#include "ui/editor/BinauralProfileView.h"
#include "ui/editor/MetersView.h"
#include "ui/editor/OVNewsView.h"
#include "ui/toolkit/UiFonts.h"

namespace
{
    /** The part of the bottom panel's picture under a view of the panel, then the view. */
    struct PanelSlice : juce::Component
    {
        // The slice takes the source area's size, so the picture is drawn at its own size.
        PanelSlice (MRImagesContainer& images, juce::Rectangle<int> area) : panel (images.getImage ("bottomPanel_png")), source (area)
        {
            setSize (area.getWidth(), area.getHeight());
        }

        void paint (juce::Graphics& g) override
        {
            // A missing picture leaves the slice unpainted instead of failing.
            if (panel != nullptr)
                panel->drawWithin (g, getLocalBounds(), source);
        }

        std::shared_ptr<OVImage> panel;
        juce::Rectangle<int> source;
    };

    //==============================================================================================
    /** The meters view on its own parameters and peak meters, after a run of levels. */
    struct MetersPage : PanelSlice
    {
        // Only Volume is defined, from -24 to 24 with default 0; the constructor sets Volume in
        // the units of this range.
        static juce::AudioProcessorValueTreeState::ParameterLayout publicLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "Volume", 1 }, "Volume",
                                                                     juce::NormalisableRange<float> (-24.0f, 24.0f), 0.0f));
            return layout;
        }

        static juce::AudioProcessorValueTreeState::ParameterLayout privateLayout()
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;
            layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "SafeHeadroom", 1 }, "SafeHeadroom", false));
            return layout;
        }

        struct Levels { float inLeft, inRight, outLeft, outRight; bool clipInLeft, clipInRight, clipOutLeft, clipOutRight; };

        // The base sets the 272 by 216 size first, so getLocalBounds is already valid for the
        // view. Every member the view binds to is declared before it and so is built before it.
        MetersPage (MRImagesContainer& images, Levels levels, float volume, bool safeHeadroom)
            : PanelSlice (images, { 0, 47, 272, 216 }),
              view (images, publicHost.state, privateHost.state, input, output, publicIds, privateIds)
        {
            addAndMakeVisible (view);
            view.setBounds (getLocalBounds());

            publicHost.setValue ("Volume", volume);
            privateHost.setValue ("SafeHeadroom", safeHeadroom ? 1.0f : 0.0f);
            // The lock is set both in the parameter and directly on the view.
            view.setSafeHeadroomLock (safeHeadroom);

            input.peakLeft = levels.inLeft;
            input.peakRight = levels.inRight;
            output.peakLeft = levels.outLeft;
            output.peakRight = levels.outRight;
            input.clipLeft = levels.clipInLeft;
            input.clipRight = levels.clipInRight;
            output.clipLeft = levels.clipOutLeft;
            output.clipRight = levels.clipOutRight;

            // The clock reads 40, 80, 120 and 160 at the four updates. It is cleared before now
            // goes out of scope, because the lambda holds a reference to this local.
            juce::int64 now = 0;
            view.setClock ([&now] { return now; });
            for (int step = 0; step < 4; ++step)
            {
                now += 40;
                view.updateMeters();
            }
            view.setClock ({});
        }

        // Declaration order matters: hosts, meters and id lists are built before view and
        // destroyed after it.
        ParameterHost publicHost { publicLayout() }, privateHost { privateLayout() };
        PeakMeter input, output;
        const ParameterIdList publicIds { "PluginState", "Volume", "InternalState" };
        const ParameterIdList privateIds { "SelectedView", "SafeHeadroom", "AutoBypassRender" };
        MetersView view;
    };

    //==============================================================================================
    /** A library with a default profile, two own profiles and compensations of three brands. */
    std::shared_ptr<OrbisonicDCLoader> galleryLibrary()
    {
        using Access = OrbisonicDCLoaderTestAccess;
        auto library = std::make_shared<OrbisonicDCLoader> (nullptr);

        struct Profile { juce::int64 id; const char* name; bool isDefault; };
        // Profile 7 is the only default, and 12 and 9 are own profiles.
        for (const auto& p : { Profile { 7, "Generic profile", true }, Profile { 12, "Anna &amp; Ben 2", false },
                               Profile { 9, "Anna 1", false } })
        {
            LoadedBinauralProfile profile;
            profile.description.ID = p.id;
            profile.description.Name = p.name;
            profile.description.isDefaultProfile = p.isDefault;
            if (p.isDefault)
                Access::setDefaultBinauralProfile (*library, profile);
            Access::storeBinauralProfile (*library, std::move (profile));
        }

        struct Compensation { juce::int64 id; const char* brand; const char* name; };
        // Four compensations over three brands, with two of them under Brand B.
        for (const auto& c : { Compensation { 30, "Brand B", "Studio 80" }, Compensation { 31, "Brand B", "Monitor 7" },
                               Compensation { 32, "Acme", "Open back" }, Compensation { 33, "Zeta &amp; Co", "In-ear 3" } })
        {
            LoadedHeadphoneCompensation compensation;
            compensation.description.ID = c.id;
            compensation.description.Brand = c.brand;
            compensation.description.Name = c.name;
            Access::storeCompensation (*library, std::move (compensation));
        }

        return library;
    }

    /** The binaural profile view over a filled library, and, when asked, one of its menus' pop-ups
        drawn beside it as the menu's look-and-feel draws it (the gallery opens no menu window). */
    struct ProfilePage : PanelSlice
    {
        enum class Popup { none, profiles, compensations };

        ProfilePage (MRImagesContainer& images, std::shared_ptr<OrbisonicDCLoader> library, Popup shownPopup,
                     juce::int64 compensation, juce::int64 profile)
            : PanelSlice (images, { 824, 47, 272, 216 }),
              view (images, nullptr, library),
              popup (shownPopup)
        {
            addAndMakeVisible (view);
            view.setBounds (0, 0, 272, 216);
            // The items map turns a library id into a menu item id. An id not in the map selects
            // item 1.
            view.compensationMenu.setSelectedId (view.compensationItems.count (compensation) ? view.compensationItems[compensation] : 1,
                                                 juce::dontSendNotification);
            view.profileMenu.setSelectedId (view.profileItems.count (profile) ? view.profileItems[profile] : 1,
                                            juce::dontSendNotification);

            if (popup == Popup::profiles)
            {
                // A copy of the root menu, so the selection mark does not change the combo box's
                // own menu.
                auto menu = *view.profileMenu.getRootMenu();
                NestedComboBox::markSelection (menu, view.profileMenu.getSelectedId());
                columns.push_back (menu);
            }
            else if (popup == Popup::compensations)
            {
                const auto menu = view.compensationMenu.createPopupMenu();
                columns.push_back (menu);
                // The selected brand's sub-menu, opened.
                for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                    if (it.getItem().subMenu != nullptr && it.getItem().isTicked)
                        columns.push_back (*it.getItem().subMenu);
            }

            // The height is at least the slice's 216 and grows to fit each column below menuTop
            // with 8 px to spare. The width adds 244 + 8 per column and an 8 px right margin: two
            // columns give 272 + 504 + 8 = 784, and the last column ends at 776.
            int height = 216;
            for (const auto& column : columns)
                height = juce::jmax (height, menuTop() + menuHeight (column) + 8);
            setSize (272 + (int) columns.size() * (menuWidth + 8) + (columns.empty() ? 0 : 8), height);
        }

        // Pop-ups start at the bottom of the opened menu's combo box; with no popup there are no
        // columns, so this value is unused.
        int menuTop() const   { return popup == Popup::profiles ? view.profileMenu.getBottom() : view.compensationMenu.getBottom(); }

        int rowHeight (const juce::PopupMenu::Item& item) const
        {
            int width = 0, height = 0;
            // Only the height is used; the width the look-and-feel reports is dropped.
            view.menusLookAndFeel->getIdealPopupMenuItemSize (item.text, item.isSeparator, 0, width, height);
            return height;
        }

        int menuHeight (const juce::PopupMenu& menu) const
        {
            // The 8 is 4 px of padding above and below the rows; paintOverChildren starts rows at
            // y 4.
            int height = 8;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                height += rowHeight (it.getItem());
            return height;
        }

        void paint (juce::Graphics& g) override
        {
            // The page can be larger than the slice, so the panel picture is clipped to 272 by
            // 216. Without the clip, PanelSlice would draw it across the whole enlarged page.
            g.fillAll (juce::Colour (0xff1c1c1c));
            g.saveState();
            g.reduceClipRegion (0, 0, 272, 216);
            PanelSlice::paint (g);
            g.restoreState();
        }

        void paintOverChildren (juce::Graphics& g) override
        {
            auto& lookAndFeel = *view.menusLookAndFeel;
            // Columns start 8 px right of the slice and step by menuWidth + 8, matching the width
            // set in the constructor.
            int x = 280;
            for (const auto& column : columns)
            {
                // Restores the origin after each column, so every column's offset is counted from
                // the page.
                juce::Graphics::ScopedSaveState state (g);
                g.setOrigin (x, menuTop());
                lookAndFeel.drawPopupMenuBackground (g, menuWidth, menuHeight (column));
                int y = 4;
                for (juce::PopupMenu::MenuItemIterator it (column); it.next();)
                {
                    const auto& item = it.getItem();
                    const auto height = rowHeight (item);
                    // Each row is drawn as not highlighted, with its tick and sub-menu arrow taken
                    // from the item.
                    lookAndFeel.drawPopupMenuItem (g, { 0, y, menuWidth, height }, item.isSeparator, item.isEnabled, false,
                                                   item.isTicked, item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
                    y += height;
                }
                x += menuWidth + 8;
            }
        }

        static constexpr int menuWidth = 244;
        BinauralProfileView view;
        Popup popup;
        std::vector<juce::PopupMenu> columns;
    };

    //==============================================================================================
    /** The news view with a banner picture of its own (no news item is installed here). */
    struct NewsPage : juce::Component
    {
        NewsPage()
        {
            // The banner is drawn in 522 by 160 logical units and scaled, so the 2x entry is 1044
            // by 320 with the same layout.
            for (const auto scale : { 1.0f, 2.0f })
            {
                juce::Image image (juce::Image::ARGB, (int) (522 * scale), (int) (160 * scale), true);
                juce::Graphics g (image);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2b3a10), 0.0f, 0.0f, juce::Colour (0xff101010), 522.0f, 160.0f, false));
                g.fillRect (0, 0, 522, 160);
                g.setColour (juce::Colour (0xff96be0d));
                g.setFont (createUiFontBold (28.0f));
                g.drawText ("New rooms are here", 24, 36, 474, 40, juce::Justification::centredLeft);
                g.setColour (juce::Colour (0xffd9d9d9));
                g.setFont (createUiFont (15.0f));
                g.drawText ("Three concert halls and a church, measured this autumn.", 24, 84, 474, 24, juce::Justification::centredLeft);
                scales[scale] = image;
            }

            // The scale map and lock are members declared before view, so they are destroyed after
            // it.
            view.setBackgroundImage (std::make_shared<OVImage> (scales, lock));
            view.setContent ("New rooms", "Autumn", "Three concert halls and a church.", "Read more");
            addAndMakeVisible (view);
            // The page takes the view's size after its content is set.
            setSize (view.getWidth(), view.getHeight());
        }

        OVImage::ScaleMap scales;
        juce::ReadWriteLock lock;
        OVNewsView view;
    };
}

// Each profile page builds a fresh library and selects compensation 31 and profile 12. The loud
// page uses levels above 1 with clip flags on the input's right and the output's left.
std::vector<GalleryPage> makeViewGalleryPages()
{
    using Levels = MetersPage::Levels;
    return {
        { "meters-view", "quiet", [] (auto& images) {
              return std::make_unique<MetersPage> (images, Levels { 0.03f, 0.05f, 0.02f, 0.04f, false, false, false, false }, 0.0f, false); } },
        { "meters-view", "loud-clipping", [] (auto& images) {
              return std::make_unique<MetersPage> (images, Levels { 0.7f, 1.05f, 1.3f, 0.9f, false, true, true, false }, 6.0f, false); } },
        { "meters-view", "lock-on", [] (auto& images) {
              return std::make_unique<MetersPage> (images, Levels { 0.5f, 0.4f, 0.2f, 0.15f, false, false, false, false }, -12.0f, true); } },
        { "binaural-profile-view", "menus-filled", [] (auto& images) {
              return std::make_unique<ProfilePage> (images, galleryLibrary(), ProfilePage::Popup::none, 31, 12); } },
        { "binaural-profile-view", "profile-popup", [] (auto& images) {
              return std::make_unique<ProfilePage> (images, galleryLibrary(), ProfilePage::Popup::profiles, 31, 12); } },
        { "binaural-profile-view", "compensation-popup", [] (auto& images) {
              return std::make_unique<ProfilePage> (images, galleryLibrary(), ProfilePage::Popup::compensations, 31, 12); } },
        { "news-view", "banner", [] (auto&) { return std::make_unique<NewsPage>(); } },
    };
}
