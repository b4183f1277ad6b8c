#include "vst3-host/HeadlessEditor.h"

#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

namespace
{
    /** The window system's errors are left to the requests that caused them, as the framework
        does; without that, a request the server refuses (a window-manager property on a server
        without a window manager, as under a virtual display) ends the process. The framework's
        own handler does not survive a second copy of the framework, the plug-in's, in the same
        process. */
    void ignoreWindowSystemErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* library = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (library, "XSetErrorHandler")))
                set ([] (void*, void*) { return 0; });
    }

    /** A click of the left button at a point of the screen, through the window system's test
        extension (loaded when it is first needed); false where it is missing. */
    bool clickOnScreen (juce::Point<int> point)
    {
        using Display = void;
        static auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY);
        static auto* testExtension = dlopen ("libXtst.so.6", RTLD_LAZY);
        if (x11 == nullptr || testExtension == nullptr)
            return false;

        const auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        const auto closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (x11, "XCloseDisplay"));
        const auto moveTo = reinterpret_cast<int (*) (Display*, int, int, int, unsigned long)> (dlsym (testExtension, "XTestFakeMotionEvent"));
        const auto button = reinterpret_cast<int (*) (Display*, unsigned int, int, unsigned long)> (dlsym (testExtension, "XTestFakeButtonEvent"));
        if (openDisplay == nullptr || closeDisplay == nullptr || moveTo == nullptr || button == nullptr)
            return false;

        auto* display = openDisplay (nullptr);
        if (display == nullptr)
            return false;

        // The pointer arrives first, then the button goes down and up, 50 ms apart.
        const bool sent = moveTo (display, -1, point.x, point.y, 0) != 0
                       && button (display, 1, 1, 50) != 0
                       && button (display, 1, 0, 50) != 0;
        closeDisplay (display);   // sends what is queued
        return sent;
    }

    juce::String megabytes (juce::int64 bytes)
    {
        return juce::String ((double) bytes / (1024.0 * 1024.0), 1) + " MB";
    }

    /** The window a host puts the editor in; its close button closes the session early. */
    class EditorWindow : public juce::DocumentWindow
    {
    public:
        EditorWindow (const juce::String& title, std::function<void()> onClose)
            : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton),
              closePressed (std::move (onClose))
        {
            setUsingNativeTitleBar (false);
        }

        void closeButtonPressed() override   { closePressed(); }

    private:
        std::function<void()> closePressed;
    };
}

HeadlessEditor::HeadlessEditor (juce::AudioPluginInstance& p, double seconds, std::function<void()> closed, Clicks clicksToSend)
    : plugin (p), closedCallback (std::move (closed)), clicks (std::move (clicksToSend))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        report << "editor: not opened, no display\n";
        close();
        return;
    }

    if (! plugin.hasEditor())
    {
        report << "editor: not opened, the plug-in has none\n";
        close();
        return;
    }

    ignoreWindowSystemErrors();
    residentBeforeOpen = residentBytes();
    const auto start = juce::Time::getMillisecondCounterHiRes();

    window = std::make_unique<EditorWindow> (plugin.getName(), [this] { close(); });
    editor = plugin.createEditorIfNeeded();

    if (editor == nullptr)
    {
        report << "editor: not opened, the plug-in made none\n";
        close();
        return;
    }

    window->setContentNonOwned (editor.getComponent(), true);
    window->setVisible (true);
    openedAtMs = juce::Time::getMillisecondCounterHiRes();
    opened = true;

    report << "editor: opened " << editor->getWidth() << " x " << editor->getHeight() << " in "
           << juce::String (openedAtMs - start, 1) << " ms\n";

    closeAtMs = (juce::int64) (openedAtMs + seconds * 1000.0);
    startTimer (10);
}

HeadlessEditor::~HeadlessEditor()
{
    stopTimer();

    if (window != nullptr || editor != nullptr)
        close();
}

juce::int64 HeadlessEditor::residentBytes()
{
    std::ifstream statm ("/proc/self/statm");
    juce::int64 size = 0, resident = 0;

    if (! (statm >> size >> resident))
        return 0;

    return resident * (juce::int64) sysconf (_SC_PAGESIZE);
}

void HeadlessEditor::timerCallback()
{
    if (! painted && editor != nullptr && editor->isShowing())
    {
        // The first tick after the window appeared: by then the first frame has been painted.
        painted = true;
        report << "editor: showing after " << juce::String (juce::Time::getMillisecondCounterHiRes() - openedAtMs, 1)
               << " ms, memory " << megabytes (residentBytes() - residentBeforeOpen) << " added\n";
        nextClickAtMs = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    }

    if (painted && editor != nullptr && clicksSent < clicks.points.size()
        && juce::Time::getMillisecondCounterHiRes() >= nextClickAtMs)
    {
        const auto point = clicks.points[clicksSent++];
        const auto sent = clickOnScreen (editor->getScreenPosition() + point);
        if (clicks.clicked != nullptr)
            clicks.clicked (point, sent);
        nextClickAtMs = juce::Time::getMillisecondCounterHiRes() + 1000.0;
    }

    // Every click is sent, however long the editor took to show, and its effect has a second to
    // reach the host.
    const auto clicking = painted && (clicksSent < clicks.points.size() || juce::Time::getMillisecondCounterHiRes() < nextClickAtMs);

    if ((juce::int64) juce::Time::getMillisecondCounterHiRes() >= closeAtMs && ! (editor != nullptr && clicking))
        close();
}

void HeadlessEditor::close()
{
    stopTimer();

    if (window != nullptr)
    {
        window->clearContentComponent();
        window.reset();
    }

    if (editor != nullptr)
    {
        delete editor.getComponent();     // tells the plug-in that its editor went
        report << "editor: closed, memory " << megabytes (residentBytes() - residentBeforeOpen) << " above the start\n";
    }

    if (auto callback = std::exchange (closedCallback, nullptr))
        callback();
}
