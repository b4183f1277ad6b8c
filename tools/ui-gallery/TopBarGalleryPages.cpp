/*
 * Builds gallery pages for the top bar, the content tab group and the settings page, each in a
 * fixed state. Every builder makes a ViewHolder, which owns two parameter hosts made from fixed id
 * lists and the one view bound to them. The builder then puts the view into the wanted state,
 * sizes the holder and returns it as a plain component. makeTopBarGalleryPages pairs each page and
 * state name with a lambda that builds its component later from the image container.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "plugin/ParameterLayouts.h"
#include "tools/ui-support/ParameterHost.h"
#include "ui/editor/SettingsComponent.h"
#include "ui/editor/SpaceHeadphonesNewsGroup.h"
#include "ui/editor/TopBarComponent.h"

namespace
{
    /** Owns the parameter trees a view binds to and the view itself, on the editor's dark grey. */
    struct ViewHolder : juce::Component
    {
        // Constructs the view with the forwarded arguments, adds it as a visible child and takes
        // ownership; a later call would destroy the earlier view.
        template <typename View, typename... Args>
        View& hold (Args&&... args)
        {
            auto made = std::make_unique<View> (std::forward<Args> (args)...);
            // The reference is taken before the move, because made is empty afterwards.
            auto& ref = *made;
            addAndMakeVisible (ref);
            view = std::move (made);
            return ref;
        }

        void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xff202124)); }

        // The id lists are declared before the hosts, and the hosts before view, so each exists
        // when the next is built and the view is destroyed first.
        ParameterIdList publicIds { "PluginState", "Volume", "InternalState" };
        ParameterIdList privateIds { "SelectedView", "SafeHeadroom", "AutoBypassRender" };
        ParameterHost publicHost { ParameterLayouts::createParameterLayout (publicIds) };
        ParameterHost privateHost { ParameterLayouts::createPrivateParameterLayout (privateIds) };
        std::unique_ptr<juce::Component> view;
    };

    // Offline pages show the no-internet sign instead of the start-up spinner. The holder copies
    // the bar's own size, so a bar that sizes itself to zero is rejected by the gallery.
    std::unique_ptr<juce::Component> topBar (MRImagesContainer& images, bool offline)
    {
        auto holder = std::make_unique<ViewHolder>();
        auto& bar = holder->hold<TopBarComponent> (images, holder->publicHost.state, holder->publicIds, nullptr);
        bar.setBackgroundColour (juce::Colour (0xff000000));
        bar.setStartUpSpinnerVisible (! offline);
        bar.setNoInternetVisible (offline);
        holder->setSize (bar.getWidth(), bar.getHeight());
        return holder;
    }

    /** The tab group with one segment on, as the editor places it in a 592 px content strip. */
    std::unique_ptr<juce::Component> contentTabs (MRImagesContainer& images, int key, bool unread)
    {
        auto holder = std::make_unique<ViewHolder>();
        auto& tabs = holder->hold<SpaceHeadphonesNewsGroup> (images, holder->privateHost.state, holder->privateIds, nullptr);
        tabs.setBounds (146, 12, 300, 28);

        // Keys are 1-based, so key 2 turns on only the toggle at index 1; a key outside the toggle
        // count leaves all of them off.
        for (size_t i = 0; i < tabs.getToggles().size(); ++i)
            tabs.getToggles()[i]->setToggleState ((int) i + 1 == key, juce::dontSendNotification);

        tabs.unreadMarker->setVisible (unread);
        // The 300 px group at x 146 sits inside this 592 by 52 strip.
        holder->setSize (592, 52);
        return holder;
    }

    std::unique_ptr<juce::Component> settingsPage (MRImagesContainer& images, int category)
    {
        auto holder = std::make_unique<ViewHolder>();
        auto& page = holder->hold<SettingsComponent> (images, nullptr, holder->privateHost.state, holder->privateIds);
        page.setAccount (true, "listener@example.org");
        // Acts as a click on the category's menu entry, so the page opens with that category
        // shown; category is 0 to 3 in the list below.
        page.controlChanged (&page.getMenuEntry (category), OVControlsListener::ControlAction::buttonClicked);
        holder->setSize (page.getWidth(), page.getHeight());
        return holder;
    }
}

std::vector<GalleryPage> makeTopBarGalleryPages()
{
    std::vector<GalleryPage> pages {
        { "top-bar", "starting-up", [] (auto& images) { return topBar (images, false); } },
        { "top-bar", "offline", [] (auto& images) { return topBar (images, true); } },
    };

    // Each key is paired with read and unread, giving six pages: key 2 with unread gives
    // "headphones-unread". The lambdas capture key and unread by value, so each page builds with
    // its own values.
    const char* tabNames[] = { "spaces", "headphones", "news" };
    for (int key = 1; key <= 3; ++key)
        for (const bool unread : { false, true })
            pages.push_back ({ "content-tabs", juce::String (tabNames[key - 1]) + (unread ? "-unread" : ""),
                               [key, unread] (auto& images) { return contentTabs (images, key, unread); } });

    const char* categoryNames[] = { "user-account", "version", "options", "resources" };
    for (int category = 0; category < 4; ++category)
        pages.push_back ({ "settings-page", categoryNames[category],
                           [category] (auto& images) { return settingsPage (images, category); } });

    return pages;
}
