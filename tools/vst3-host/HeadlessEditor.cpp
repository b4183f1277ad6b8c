#include "vst3-host/HeadlessEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <ctime>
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

    /** The pixels that the window system shows in an area of the window, row by row; empty when
        they cannot be read. The plug-in paints its editor into a window of its own inside the
        host's window, so only the screen tells what it shows. */
    std::vector<juce::uint32> pixelsOf (void* nativeWindow, juce::Rectangle<int> area)
    {
        using OpenDisplay = Display* (*) (const char*);
        using GetImage = XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int);

        static auto* library = dlopen ("libX11.so.6", RTLD_LAZY);
        static auto openDisplay = library != nullptr ? reinterpret_cast<OpenDisplay> (dlsym (library, "XOpenDisplay")) : nullptr;
        static auto getImage = library != nullptr ? reinterpret_cast<GetImage> (dlsym (library, "XGetImage")) : nullptr;
        static auto* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;

        if (display == nullptr || getImage == nullptr || nativeWindow == nullptr || area.isEmpty())
            return {};

        auto* image = getImage (display, (Drawable) (juce::pointer_sized_uint) nativeWindow, area.getX(), area.getY(),
                                (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);

        if (image == nullptr)
            return {};

        std::vector<juce::uint32> pixels;
        pixels.reserve ((size_t) area.getWidth() * (size_t) area.getHeight());

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.push_back ((juce::uint32) (image->f.get_pixel (image, x, y) & 0xffffff));

        image->f.destroy_image (image);
        return pixels;
    }

    /** Whether the window shows anything but black in the area; false when that cannot be read. */
    bool showsPicture (void* nativeWindow, juce::Rectangle<int> area)
    {
        const auto pixels = pixelsOf (nativeWindow, area);
        return std::any_of (pixels.begin(), pixels.end(), [] (auto pixel) { return pixel != 0; });
    }

    /** Milliseconds of processor time that the calling thread has used. */
    double threadCpuMs()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    /** A click of the left button at a point of the screen, through the window system's test
        extension (loaded when it is first needed); false where it is missing. */
    bool clickOnScreen (juce::Point<int> point)
    {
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

HeadlessEditor::HeadlessEditor (juce::AudioPluginInstance& p, double seconds, std::function<void()> closed, Clicks clicksToSend,
                                std::function<void()> shown)
    : plugin (p), closedCallback (std::move (closed)), shownCallback (std::move (shown)), clicks (std::move (clicksToSend))
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        report << "editor: not opened, no display\n";
        close();
        return;
    }

    // The plug-in is not asked whether it has an editor: the framework's hosting answers that by
    // building an editor and throwing it away, and what follows would time a second opening.
    ignoreWindowSystemErrors();

    // The host's own first use of its fonts (a scan of the system's font folders) is no part of
    // the plug-in's opening: a host has drawn its windows long before.
    juce::Font (14.0f).getStringWidthFloat ("Warm");

    residentBeforeOpen = residentBytes();
    requestedAtMs = juce::Time::getMillisecondCounterHiRes();
    cpuAtRequestMs = threadCpuMs();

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
           << juce::String (openedAtMs - requestedAtMs, 1) << " ms (message thread CPU "
           << juce::String (threadCpuMs() - cpuAtRequestMs, 1) << " ms)\n";

    closeAtMs = (juce::int64) (openedAtMs + seconds * 1000.0);
    startTimer (1);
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
        // The plug-in paints on this thread, in the messages that this loop dispatches; the first
        // frame is there once the screen shows it (or, where the screen cannot be read, after a
        // second of showing).
        const auto now = juce::Time::getMillisecondCounterHiRes();
        const auto row = window->getLocalArea (editor.getComponent(), editor->getLocalBounds())
                             .withTrimmedTop (editor->getHeight() * 3 / 4).withHeight (1).reduced (editor->getWidth() / 4, 0);
        const auto seen = showsPicture (window->getWindowHandle(), row);

        if (seen || now - openedAtMs > 1000.0)
        {
            painted = true;
            startTimer (10);
            report << "editor: showing after " << juce::String (now - requestedAtMs, 1) << " ms from the request (message thread CPU "
                   << juce::String (threadCpuMs() - cpuAtRequestMs, 1) << " ms)" << (seen ? "" : ", first frame not seen on the screen")
                   << ", memory " << megabytes (residentBytes() - residentBeforeOpen) << " added\n";
            firstClickAtMs = now + settleMs;

            if (auto callback = std::exchange (shownCallback, nullptr))
                callback();
        }
    }

    if (painted && editor != nullptr)
        clickTimerStep();

    // Every click is sent, however long the editor took to show, and the editor stays until what
    // the last one did is on the screen.
    const auto clicking = painted && (clicksSent < clicks.points.size() || awaitedChange.has_value());

    if ((juce::int64) juce::Time::getMillisecondCounterHiRes() >= closeAtMs && ! (editor != nullptr && clicking))
        close();
}

juce::Rectangle<int> HeadlessEditor::areaAround (juce::Point<int> point) const
{
    const auto inEditor = juce::Rectangle<int> (point.x - 80, point.y - 60, 160, 120).getIntersection (editor->getLocalBounds());
    return window->getLocalArea (editor.getComponent(), inEditor);
}

void HeadlessEditor::clickTimerStep()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (awaitedChange.has_value())
    {
        // The click's events are handled on this thread, together, and what they did is painted
        // after that: a change of the picture around the point shows that they were.
        const auto point = clicks.points[clicksSent - 1];
        const auto pixels = pixelsOf (window->getWindowHandle(), areaAround (point));
        if (! pixels.empty() && pixels != *awaitedChange)
        {
            awaitedChange.reset();
            report << "editor: click " << point.toString() << " showed its change after "
                   << juce::String (now - clickSentAtMs, 1) << " ms\n";
        }
        else if (now >= changeDeadlineMs)
        {
            awaitedChange.reset();
            if (clicks.unchanged != nullptr)
                clicks.unchanged (point);
        }
        return;
    }

    if (clicksSent >= clicks.points.size() || now < firstClickAtMs)
        return;

    const auto point = clicks.points[clicksSent++];
    auto before = pixelsOf (window->getWindowHandle(), areaAround (point));
    clickSentAtMs = juce::Time::getMillisecondCounterHiRes();
    const auto sent = clickOnScreen (editor->getScreenPosition() + point);
    if (clicks.clicked != nullptr)
        clicks.clicked (point, sent);

    // Where the screen cannot be read, the next click follows at once: nothing would tell.
    if (sent && ! before.empty())
    {
        awaitedChange = std::move (before);
        changeDeadlineMs = juce::Time::getMillisecondCounterHiRes() + changeWaitMs;
    }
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
