/*
 * Builds gallery pages of the whole editor, all sharing one processor. A shared EditorPageContext
 * makes that processor on the first build, after writing a scratch install: a settings file
 * pointing at a factory folder, the factory content set, two headphone models, a listed room and a
 * news item, with environment variables aimed at them. Each page then switches the plugin on,
 * selects room 1, opens a fresh editor in a holder, shows the spaces tab, runs one timer tick and
 * applies its own step. Processor changes a step makes that the page start does not undo, such as
 * the selected headphones, stay for the pages after it.
 */
#include "tools/ui-gallery/GalleryPage.h"

#include "content-factory/FactoryContentSet.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content/ContentFolders.h"
#include "plugin/OrbisonicAudioProcessor.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "ui/editor/OrbisonicAudioProcessorEditor.h"

#include <cstdlib>

namespace
{
    using fixtures::ContentTreeWriter;

    // The fixture writers take std::filesystem paths, so folders are passed by their full path
    // name.
    std::filesystem::path pathOf (const juce::File& folder)
    {
        return std::filesystem::path (folder.getFullPathName().toStdString());
    }

    /** One processor for every editor page, on an install of its own in a scratch folder: the
        factory content set (the measured head and the three modelled rooms) in the factory
        folder, two headphone models, a room that is only listed and a news item in the user's
        folders, every picture at its real size. */
    class EditorPageContext
    {
    public:
        // writeInstall runs before the processor is made, so the scratch folders, settings file
        // and environment variables already exist when the processor is constructed; later calls
        // return the same processor.
        OrbisonicAudioProcessor& getProcessor()
        {
            if (processor == nullptr)
            {
                writeInstall();
                // The start-up wait polls every 10 ms and gives up after 30000 ms in total, so a
                // routine that never ends delays the first page by about 30 seconds instead of
                // blocking the gallery.
                processor = std::make_unique<OrbisonicAudioProcessor>();
                // The start-up routine (offline here) ends before any page is drawn, so that every
                // page shows the same top bar. The news it would bring is read at once.
                for (int waited = 0; processor->getServices().isStartUpRoutineRunning() && waited < 30000; waited += 10)
                    juce::Thread::sleep (10);
                processor->getContentLoader().loadNewsFolder();
            }
            return *processor;
        }

    private:
        void writeInstall()
        {
            // A random 64-bit hex suffix gives each run its own scratch root under the temporary
            // folder.
            const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("vs-gallery-editor-" + juce::String::toHexString (juce::Random().nextInt64()));
            const auto factory = root.getChildFile ("factory");
            factory.createDirectory();
            const auto registry = root.getChildFile ("registry.json");
            // juce::JSON::toString quotes and escapes the factory path, so the file stays valid
            // JSON whatever characters the path holds.
            registry.replaceWithText ("{ \"InstallFolder\": " + juce::JSON::toString (factory.getFullPathName()) + " }");

            // setenv with overwrite set to 1 replaces any value these variables already had in
            // this process.
            setenv ("VS_DOCUMENTS_DIR", root.getChildFile ("documents").getFullPathName().toRawUTF8(), 1);
            setenv ("VS_REGISTRY_FILE", registry.getFullPathName().toRawUTF8(), 1);

            factory::FactoryContentSet::write (pathOf (factory), factory::MeasuredHrirSet::defaultFile());

            const char* models[] { "Studio cans", "Earbuds" };
            // Writes models with ids 11 and 12 in categories 1 and 2; the headphones page selects
            // id 11.
            for (int i = 0; i < 2; ++i)
            {
                ContentTreeWriter::Headphones headphones;
                headphones.id = 11 + i;
                headphones.name = models[i];
                headphones.category = 1 + i;
                headphones.realPictures = true;
                ContentTreeWriter::writeHeadphones (pathOf (getFactoryContentFolder (dcHeadphones)), headphones);
            }

            // Room id 4 goes to the user's space folder; the preview-dialog page looks for tile 4.
            ContentTreeWriter::Room listed;
            listed.id = 4;
            listed.name = "Cathedral";
            listed.sort = 4;
            listed.category = 4;
            listed.descriptionType = 1;
            listed.realPictures = true;
            ContentTreeWriter::writeRoom (pathOf (getUserContentFolder (dcSpace)), listed);

            // wasRead is 0, so the news item is written as unread.
            ContentTreeWriter::News news;
            news.id = 40;
            news.title = "New rooms";
            news.imgName = "NewsImage.png";
            news.wasRead = 0;
            news.realPictures = true;
            ContentTreeWriter::writeNews (pathOf (getUserContentFolder (dcNews)), news);
        }

        // Null until the first getProcessor() call.
        std::unique_ptr<OrbisonicAudioProcessor> processor;
    };

    /** An open editor on the shared processor; it closes before the next page opens. */
    struct EditorHolder : juce::Component
    {
        // The editor is built in the initializer list on the given processor; the holder then
        // takes the editor's size.
        explicit EditorHolder (OrbisonicAudioProcessor& processor)
            : editor (processor)
        {
            setSize (editor.getWidth(), editor.getHeight());
            addAndMakeVisible (editor);
        }

        OrbisonicAudioProcessorEditor editor;
    };

    // An id that the state does not hold is ignored rather than dereferenced.
    void setParameter (juce::AudioProcessorValueTreeState& state, const char* id, float value)
    {
        if (auto* parameter = state.getParameter (id))
            parameter->setValueNotifyingHost (value);
    }

    /** The tab of the key shown, as the parameter's asynchronous update would show it. */
    void showTab (OrbisonicAudioProcessorEditor& editor, OrbisonicAudioProcessor& processor, int key)
    {
        // Maps the tab key to a normalised value: key 1 gives 0.0, key 2 gives 0.5, key 3 gives
        // 1.0. handleAsyncUpdate is then called directly, so the tab changes now and does not wait
        // for the message loop.
        setParameter (processor.hiddenProcessor.privateParameters, "SelectedView", (float) (key - 1) / 2.0f);
        editor.getTabGroup().getSelectionAlias().handleAsyncUpdate();
    }

    GalleryPage editorPage (std::shared_ptr<EditorPageContext> context, const char* state,
                            std::function<void (OrbisonicAudioProcessorEditor&, OrbisonicAudioProcessor&)> step)
    {
        // The builder captures the shared context, so the processor lives as long as any page that
        // may still be built.
        return { "editor", state, [context, step] (MRImagesContainer&) -> std::unique_ptr<juce::Component>
        {
            auto& processor = context->getProcessor();
            // Each page starts by setting PluginState to 1 and selecting room 1, which undoes the
            // switched-off page's change for whatever page is built next.
            setParameter (processor.parameters, "PluginState", 1.0f);
            processor.selectSpace (1);

            auto holder = std::make_unique<EditorHolder> (processor);
            auto& editor = holder->editor;
            showTab (editor, processor, SpaceHeadphonesNewsGroup::spacesKey);
            // The timer tick is run by hand so the editor takes up the state just set before the
            // step runs.
            editor.timerCallback();
            step (editor, processor);
            return holder;
        } };
    }
}

std::vector<GalleryPage> makeEditorGalleryPages()
{
    // One context for every page, so only one processor and one scratch install are ever made per
    // call.
    const auto context = std::make_shared<EditorPageContext>();
    using Editor = OrbisonicAudioProcessorEditor;
    using Processor = OrbisonicAudioProcessor;

    return {
        editorPage (context, "room", [] (Editor&, Processor&) {}),
        editorPage (context, "headphones", [] (Editor& e, Processor& p)
        {
            // Id 11 is the first headphone model written by writeInstall; the editor is refreshed
            // from the processor before the tab is shown.
            p.selectHeadphones (11);
            e.updateFromNonParameterData();
            showTab (e, p, SpaceHeadphonesNewsGroup::headphonesKey);
        }),
        editorPage (context, "news", [] (Editor& e, Processor& p) { showTab (e, p, SpaceHeadphonesNewsGroup::newsKey); }),
        editorPage (context, "switched-off", [] (Editor& e, Processor& p)
        {
            // Switched off after the shared setup, then one timer tick so the editor shows it.
            setParameter (p.parameters, "PluginState", 0.0f);
            e.timerCallback();
        }),
        editorPage (context, "settings", [] (Editor& e, Processor&) { e.getSettingsPage().setVisible (true); }),
        editorPage (context, "preview-dialog", [] (Editor& e, Processor&)
        {
            // When no tile with id 4 is found the page shows the editor without a dialog.
            if (auto* tile = e.getRoomGrid().findTile (4))
                e.getRoomGrid().showPreviewDialog (tile);
        }),
        // The grid opens previews of listed rooms only; this one shows a factory room's picture.
        editorPage (context, "preview-dialog-factory-room", [] (Editor& e, Processor&)
        {
            if (auto* tile = e.getRoomGrid().findTile (3))
                e.getRoomGrid().showPreviewDialog (tile);
        }),
        editorPage (context, "error-dialog", [] (Editor& e, Processor&)
        {
            e.getErrorDialog().showMessage ("Problem with content download",
                                            "There was problem downloading some content: \nCathedral.");
        }),
        editorPage (context, "maintenance-notice", [] (Editor& e, Processor&)
        {
            // The timer tick after setting the status draws the notice before the page is
            // captured.
            e.setStartUpStatus (false, false, true, "The service is down for maintenance.");
            e.timerCallback();
        }),
        editorPage (context, "account-dialog", [] (Editor& e, Processor&) { e.getAccountDialog().showLogInPage(); }),
        editorPage (context, "update-dialog", [] (Editor& e, Processor&)
        {
            // The offer is passed in, then a timer tick lets the editor act on it.
            e.setUpdateInfo ({ VersionNumber ("1.2.0"), "https://example.invalid/download" });
            e.timerCallback();
        }),
        editorPage (context, "onboarding", [] (Editor& e, Processor&) { e.showOnboarding(); }),
    };
}
