// Headless VST3 host: loads a bundle, prints what it publishes, processes audio and checks that
// its state survives a save and restore.
//
//   vst3-host <bundle.vst3> [--rate 48000] [--block 512] [--seconds 2] [--in in.wav] [--out out.wav]
//             [--set id=value ...] [--settle seconds] [--state-roundtrip] [--save-state file]
//             [--load-state file] [--offline] [--instances n] [--editor seconds] [--click x,y ...]
//             [--notifications] [--bypass from,to ...] [--save-preset file] [--load-preset file] [--strict]
//             [--restore-in-editor]
//
// It prints how long loading (the bundle read, the instance made and prepared) and unloading took.
// Audio runs on a thread of its own while the main thread dispatches messages, as in a host: what
// the plug-in tells the host asynchronously (its latency, for one) arrives. --settle plays silence
// in real time first, as a host does before playback starts, so that content the plug-in loads in
// the background is ready when the signal begins. --offline renders as a host's export does: the
// plug-in is told that processing is not real time, and blocks follow each other at full speed.
// --instances runs the whole of it (create, process, save, destroy) n times in a row and then
// prints the process's thread count after the first and after the last instance. --editor opens
// the plug-in's editor in a window (a display is needed) for that long while audio runs, keeps
// playing silence in real time until it has closed, and reports its open time and memory; --click
// clicks at a point of the open editor (editor coordinates), as a user does, once for each option: each
// once what the one before did shows on the screen, and the editor stays open until the last has.
// --notifications prints what the plug-in told the host once it was loaded (parameter edits with the
// value the host received, and requests to mark the project modified) between what the host did.
// --bypass switches the plug-in's VST3 bypass parameter on for the blocks of the rendered signal that
// start from `from` to before `to` seconds, as a host's bypass button does during playback.
// --save-preset writes the plug-in's state as a VST3 preset file (".vstpreset") at the end, as
// --save-state writes the host's own; --load-preset loads one as a host's preset menu does (after
// --load-state, when both are given). --strict holds a lock of the host's own across every state
// restore (setState and setComponentState) that what the plug-in tells the host (restartComponent,
// setDirty) takes too, as a host does that guards its plug-in with one non-recursive lock: such a
// call made inside a restore, on the restoring thread, is reported ("strict: ...") and makes the
// host exit with 3 at the end, where that host would wait for itself for ever; so does a restore
// before the message loop stops that no restart follows (the host would not learn the restored
// parameter values); its restores run on the message loop once the plug-in has told the host what
// its loading changed (its first restart), so that what follows a restore is the restore's. At the
// end the strict host restores the same component state once more, in a plug-in it makes from the
// bundle's factory itself, keeping a copy of every parameter value as such a host does: every copy
// is set by the host first (as when a session opens) and pushed into the controller when the host
// next reads it; after setComponentState the copies are read again only when it answers kResultOk,
// and whenever a restart with parameter values comes. The host reads every value right after the
// restore and again a moment after the restart; a value lost or undone, or a plug-in state that no
// longer is the restored one, is reported ("strict: ...", exit code 3).
// --restore-in-editor restores (--load-state, --load-preset) once the editor's first frame is on
// the screen, while audio runs, instead of before playing: the plug-in's messages then run on the
// host's thread.

#include "vst3-host/HeadlessEditor.h"
#include "vst3-host/HeadlessHost.h"
#include "vst3-host/HostNotifications.h"
#include "vst3-host/ShadowValueHost.h"
#include "vst3-host/StrictRestoreLock.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "vst3-host: " << message << std::endl;
        return 1;
    }

    void fillTestSignal (juce::AudioBuffer<float>& audio, double sampleRate)
    {
        // A quiet two-tone signal, different on each side, so that the output shows the stereo image.
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto t = (double) i / sampleRate;
            audio.setSample (0, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * t)));
            audio.setSample (1, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 660.0 * t)));
        }
    }

    juce::String decibels (float gain)
    {
        return juce::String (juce::Decibels::gainToDecibels (gain, -150.0f), 1);
    }

    /** Reads the latency that the host knows on the message thread, for another thread to wait on. */
    class LatencyWatch : private juce::Timer
    {
    public:
        explicit LatencyWatch (juce::AudioPluginInstance& p) : plugin (p)   { startTimer (5); }
        ~LatencyWatch() override                                            { stopTimer(); }

        void waitForAnnouncement (int timeoutMs) const
        {
            for (int waited = 0; known.load() <= 0 && waited < timeoutMs; waited += 5)
                juce::Thread::sleep (5);
        }

    private:
        void timerCallback() override   { known.store (plugin.getLatencySamples()); }

        juce::AudioPluginInstance& plugin;
        std::atomic<int> known { 0 };
    };

    juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        return state;
    }

    /** Prints the strict lock's failures and returns 3, or prints `passed` and returns 0. */
    int strictVerdict (const StrictRestoreLock& lock, const char* passed)
    {
        const auto failures = lock.getFailures();
        for (const auto& failure : failures)
            std::cout << "strict: " << failure << std::endl;
        if (! failures.isEmpty())
            return 3;

        std::cout << "strict: " << passed << std::endl;
        return 0;
    }

    /** The threads of this process, as the system lists them. */
    int countThreads()
    {
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }

    /** The thread count once it has come down to the target, or after five seconds: a thread
        that has been waited for may take a moment to leave the system's list. */
    int settledThreadCount (int target)
    {
        for (int waited = 0; countThreads() > target && waited < 5000; waited += 10)
            juce::Thread::sleep (10);

        return countThreads();
    }

    /** Ends the child processes of this host that are still there when it ends. The plug-in's
        framework forks to ask the desktop's settings when its editor first opens; under
        ThreadSanitizer such a child can block before it runs its command (it allocates after the
        fork while another thread held the sanitizer's lock) and would spin on after the host. */
    struct LeftoverChildren
    {
        LeftoverChildren() = default;
        LeftoverChildren (const LeftoverChildren&) = delete;
        LeftoverChildren& operator= (const LeftoverChildren&) = delete;

        ~LeftoverChildren()
        {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
            {
                const auto name = entry.path().filename().string();
                if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos)
                    continue;

                // "pid (command) state parent ...": the command may hold spaces and brackets.
                std::ifstream statFile (entry.path() / "stat");
                std::string stat;
                std::getline (statFile, stat);
                const auto nameEnd = stat.rfind (')');
                if (nameEnd == std::string::npos)
                    continue;

                std::istringstream fields (stat.substr (nameEnd + 1));
                std::string state;
                long parent = 0;
                if (! (fields >> state >> parent) || parent != (long) ::getpid())
                    continue;

                const auto child = (pid_t) std::stol (name);
                ::kill (child, SIGKILL);
                ::waitpid (child, nullptr, 0);
            }
        }
    };
}

int main (int argc, char** argv)
{
    const LeftoverChildren leftoverChildren;
    juce::ScopedJuceInitialiser_GUI framework;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty() || args[0].startsWith ("--"))
        return fail ("usage: vst3-host <bundle.vst3> [--rate R] [--block N] [--seconds S] [--in f.wav] [--out f.wav] "
                     "[--set id=value] [--settle s] [--state-roundtrip] [--save-state f] [--load-state f] [--offline] "
                     "[--instances n] [--editor s] [--click x,y] [--notifications] [--bypass from,to] [--save-preset f] "
                     "[--load-preset f] [--strict] [--restore-in-editor]");

    const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (args[0]));
    double rate = 48000.0;
    int block = 512;
    double seconds = 2.0;
    double settleSeconds = 0.0, editorSeconds = 0.0;
    juce::File input, output, saveState, loadState, savePreset, loadPreset;
    juce::StringArray settings;
    bool roundTrip = false;
    bool offline = false;
    bool notifications = false;
    bool strict = false, restoreInEditor = false;
    std::vector<juce::Point<int>> clicks;
    std::vector<std::pair<double, double>> bypassSeconds;
    int instances = 1;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& a = args[i];
        auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
        auto path = [&] { return juce::File::getCurrentWorkingDirectory().getChildFile (next()); };

        if (a == "--rate")                 rate = next().getDoubleValue();
        else if (a == "--block")           block = next().getIntValue();
        else if (a == "--seconds")         seconds = next().getDoubleValue();
        else if (a == "--in")              input = path();
        else if (a == "--out")             output = path();
        else if (a == "--set")             settings.add (next());
        else if (a == "--settle")          settleSeconds = next().getDoubleValue();
        else if (a == "--state-roundtrip") roundTrip = true;
        else if (a == "--save-state")      saveState = path();
        else if (a == "--load-state")      loadState = path();
        else if (a == "--offline")         offline = true;
        else if (a == "--instances")       instances = next().getIntValue();
        else if (a == "--editor")          editorSeconds = next().getDoubleValue();
        else if (a == "--notifications")   notifications = true;
        else if (a == "--save-preset")     savePreset = path();
        else if (a == "--load-preset")     loadPreset = path();
        else if (a == "--strict")          strict = true;
        else if (a == "--restore-in-editor") restoreInEditor = true;
        else if (a == "--bypass")
        {
            const auto range = next();
            bypassSeconds.emplace_back (range.upToFirstOccurrenceOf (",", false, false).getDoubleValue(),
                                        range.fromFirstOccurrenceOf (",", false, false).getDoubleValue());
        }
        else if (a == "--click")
        {
            const auto point = next();
            clicks.push_back ({ point.upToFirstOccurrenceOf (",", false, false).getIntValue(),
                                point.fromFirstOccurrenceOf (",", false, false).getIntValue() });
        }
        else return fail ("unknown option " + a);
    }

    if (rate <= 0.0 || block <= 0 || seconds < 0.0 || settleSeconds < 0.0 || editorSeconds < 0.0 || instances < 1)
        return fail ("rate, block size, length and instances must be positive");

    if (restoreInEditor && editorSeconds <= 0.0)
        return fail ("--restore-in-editor needs --editor");
    if ((strict || restoreInEditor) && ! settings.isEmpty() && (loadState != juce::File() || loadPreset != juce::File()))
        return fail ("--set comes after a restore, which --strict and --restore-in-editor make on the message loop: use one or the other");

    // What the host restores is read before any plug-in is loaded.
    juce::MemoryBlock stateToLoad, presetToLoad;
    if (loadState != juce::File() && ! loadState.loadFileAsData (stateToLoad))
        return fail ("cannot read " + loadState.getFullPathName());
    if (loadPreset != juce::File() && ! loadPreset.loadFileAsData (presetToLoad))
        return fail ("cannot read " + loadPreset.getFullPathName());

    std::vector<juce::Range<juce::int64>> bypassed;
    for (const auto& [from, to] : bypassSeconds)
    {
        if (from < 0.0 || to <= from)
            return fail ("a bypass range needs 0 <= from < to (seconds)");
        bypassed.push_back ({ (juce::int64) std::llround (from * rate), (juce::int64) std::llround (to * rate) });
    }

    const auto runInstance = [&]() -> int
    {
        juce::String error;
        const auto loadStart = juce::Time::getMillisecondCounterHiRes();
        auto plugin = HeadlessHost::load (bundle, rate, block, offline, error);
        if (plugin == nullptr)
            return fail (error);

        const auto loadMs = juce::Time::getMillisecondCounterHiRes() - loadStart;
        std::cout << HeadlessHost::describe (*plugin);
        std::cout << "load: " << juce::String (loadMs, 1) << " ms" << std::endl;

        // What a host reads when it has just activated the plug-in, before anything has played.
        std::cout << "tail at activation: " << juce::String (plugin->getTailLengthSeconds(), 4) << " s" << std::endl;
        StrictRestoreLock strictLock;
        auto heard = std::make_unique<HostNotifications> (*plugin, strict ? &strictLock : nullptr);

        // Each restore holds the strict lock until it has returned; what the plug-in tells the
        // host from then on comes after "restore returned". The restart that tells the host of the
        // restored parameter values is awaited before the message loop stops.
        std::atomic<int> restartsAtRestore { -1 };
        const auto restoreReturned = [&] { restartsAtRestore.store (heard->noteRestoreReturned()); };

        const auto restoreState = [&] (const juce::MemoryBlock& state)
        {
            const StrictRestoreLock::ScopedRestore restoring (strict ? &strictLock : nullptr);
            plugin->setStateInformation (state.getData(), (int) state.getSize());
            restoreReturned();
        };

        const auto restore = [&]() -> bool
        {
            if (! stateToLoad.isEmpty())
            {
                heard->note ("host: restore state");
                restoreState (stateToLoad);
                std::cout << "state: restored " << stateToLoad.getSize() << " bytes" << std::endl;
            }

            if (! presetToLoad.isEmpty())
            {
                heard->note ("host: load preset");
                bool loaded = false;
                {
                    const StrictRestoreLock::ScopedRestore restoring (strict ? &strictLock : nullptr);
                    loaded = HeadlessHost::loadPreset (*plugin, presetToLoad);
                    restoreReturned();
                }
                std::cout << "preset: " << (loaded ? "loaded " : "REFUSED ") << presetToLoad.getSize() << " bytes" << std::endl;
                return loaded;
            }

            return true;
        };

        // A strict host restores on its message loop once the plug-in has told it what its loading
        // changed (its first restart with parameter values, or after ten seconds), so that what
        // follows the restore is the restore's; other hosts restore at once.
        const auto restoreOnLoop = strict && ! restoreInEditor && ! (stateToLoad.isEmpty() && presetToLoad.isEmpty());
        bool restoredOnLoop = ! restoreOnLoop;
        if (! restoreOnLoop && ! restoreInEditor && ! restore())
            return fail ("the plug-in refused the preset " + loadPreset.getFullPathName());

        for (const auto& setting : settings)
        {
            auto* parameter = HeadlessHost::findParameter (*plugin, setting.upToFirstOccurrenceOf ("=", false, false));
            if (parameter == nullptr)
                return fail ("no parameter " + setting);
            heard->note ("host: set " + setting);
            parameter->setValueNotifyingHost (setting.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
            std::cout << "set: " << parameter->getName (256) << " = " << parameter->getCurrentValueAsText() << std::endl;
        }

        juce::AudioBuffer<float> audio;
        double inputRate = rate;
        if (input != juce::File())
        {
            if (! HeadlessHost::readAudio (input, audio, inputRate))
                return fail ("cannot read " + input.getFullPathName());
            if (! juce::approximatelyEqual (inputRate, rate))
                std::cout << "note: input file rate " << inputRate << " differs from the processing rate" << std::endl;
        }
        else
        {
            audio.setSize (2, (int) (seconds * rate));
            fillTestSignal (audio, rate);
        }

        // The plug-in announces its latency through the message loop once it has been activated; the
        // loop stops only when the announcement has arrived (or after two seconds, for a plug-in that
        // reports none), so that what is printed below is what a host would know.
        LatencyWatch latencyWatch (*plugin);

        // The editor opens once the message loop runs and closes by itself; audio goes on meanwhile.
        std::unique_ptr<HeadlessEditor> editor;
        juce::WaitableEvent editorClosed;
        bool restoredInEditor = false;
        if (editorSeconds > 0.0)
        {
            HeadlessEditor::Clicks toSend { clicks, [&heard] (juce::Point<int> point, bool sent)
            {
                heard->note ("host: click " + point.toString() + (sent ? "" : " (not sent: no test extension)"));
            },
            [&heard] (juce::Point<int> point)
            {
                heard->note ("host: click " + point.toString() + " showed no change on the screen within "
                             + juce::String (HeadlessEditor::changeWaitMs / 1000.0, 0) + " s");
            } };

            std::function<void()> shown;
            if (restoreInEditor)
                shown = [&] { restoredInEditor = restore(); };

            juce::MessageManager::callAsync ([&, toSend, shown] { editor = std::make_unique<HeadlessEditor> (*plugin, editorSeconds,
                                                                                                              [&] { editorClosed.signal(); },
                                                                                                              toSend, shown); });
        }
        else
            editorClosed.signal();

        std::thread audioThread ([&]
        {
            if (restoreOnLoop)
            {
                for (int waited = 0; heard->getValueRestartCount() < 1 && waited < 10000; waited += 5)
                    juce::Thread::sleep (5);

                juce::WaitableEvent restored;
                juce::MessageManager::callAsync ([&] { restoredOnLoop = restore(); restored.signal(); });
                restored.wait (-1);
            }

            HeadlessHost::settle (*plugin, settleSeconds, block, rate);
            HeadlessHost::process (*plugin, audio, block, bypassed);
            latencyWatch.waitForAnnouncement (2000);
            while (! editorClosed.wait (0))
                HeadlessHost::settle (*plugin, 0.05, block, rate);

            if (strict && restartsAtRestore.load() >= 0)
            {
                constexpr int limitMs = 30000;
                for (int waited = 0; heard->getValueRestartCount() <= restartsAtRestore.load() && waited < limitMs; waited += 5)
                    juce::Thread::sleep (5);
                if (heard->getValueRestartCount() <= restartsAtRestore.load())
                    strictLock.addFailure ("the plug-in asked for no restart within " + juce::String (limitMs / 1000)
                                           + " s after the state restore: the host did not learn the restored parameter values");
            }

            juce::MessageManager::getInstance()->stopDispatchLoop();
        });
        juce::MessageManager::getInstance()->runDispatchLoop();
        audioThread.join();

        if (editor != nullptr)
        {
            std::cout << editor->getReport();
            if (! editor->wasOpened())
                return fail ("the editor could not be opened");
            editor.reset();
        }

        if ((restoreInEditor && ! restoredInEditor) || ! restoredOnLoop)
            return fail ("the restore did not happen, or the plug-in refused the preset");

        if (notifications)
            std::cout << heard->getReport();

        const auto samples = audio.getNumSamples();
        const auto peak = audio.getMagnitude (0, samples);
        const auto rmsLeft = audio.getRMSLevel (0, 0, samples);
        const auto rmsRight = audio.getRMSLevel (audio.getNumChannels() > 1 ? 1 : 0, 0, samples);
        std::cout << "processed: " << samples << " samples at " << rate << " Hz in blocks of " << block
                  << ", peak " << peak << ", rms L " << rmsLeft << " R " << rmsRight << std::endl;
        std::cout << "level: peak " << decibels (peak) << " dBFS, rms L " << decibels (rmsLeft)
                  << " dBFS R " << decibels (rmsRight) << " dBFS" << std::endl;
        std::cout << "latency: " << plugin->getLatencySamples() << " samples ("
                  << juce::String (1000.0 * plugin->getLatencySamples() / rate, 2) << " ms)" << std::endl;
        std::cout << "tail: " << juce::String (plugin->getTailLengthSeconds(), 4) << " s" << std::endl;
        std::cout << "mode: " << (offline ? "offline" : "real time") << std::endl;
        for (const auto range : bypassed)
            std::cout << "host bypass: samples " << range.getStart() << " to " << range.getEnd() << std::endl;

        if (output != juce::File() && ! HeadlessHost::writeWav (output, audio, rate))
            return fail ("cannot write " + output.getFullPathName());

        if (roundTrip)
        {
            const auto first = stateOf (*plugin);
            restoreState (first);
            const auto second = stateOf (*plugin);
            std::cout << "state: " << first.getSize() << " bytes, round trip " << (first == second ? "identical" : "DIFFERS") << std::endl;
            if (first != second)
                return 2;
        }

        if (saveState != juce::File())
        {
            const auto state = stateOf (*plugin);
            if (! saveState.replaceWithData (state.getData(), state.getSize()))
                return fail ("cannot write " + saveState.getFullPathName());
            std::cout << "state: saved " << state.getSize() << " bytes" << std::endl;
        }

        if (savePreset != juce::File())
        {
            const auto preset = HeadlessHost::presetOf (*plugin);
            if (preset.isEmpty() || ! savePreset.replaceWithData (preset.getData(), preset.getSize()))
                return fail ("cannot write the preset " + savePreset.getFullPathName());
            std::cout << "preset: saved " << preset.getSize() << " bytes" << std::endl;
        }

        // What the plug-in tells its host from its own message thread may arrive until it is gone.
        heard->stopListening();
        const auto unloadStart = juce::Time::getMillisecondCounterHiRes();
        plugin->releaseResources();
        plugin.reset();
        std::cout << "unload: " << juce::String (juce::Time::getMillisecondCounterHiRes() - unloadStart, 1) << " ms" << std::endl;
        heard.reset();

        return strict ? strictVerdict (strictLock, "no call of the plug-in came inside a state restore") : 0;
    };

    int threadsAfterFirst = 0;

    for (int instance = 1; instance <= instances; ++instance)
    {
        if (const auto code = runInstance(); code != 0)
            return code;

        if (instance == 1)
            threadsAfterFirst = countThreads();
    }

    if (instances > 1)
        std::cout << "instances: " << instances << ", threads after the first " << threadsAfterFirst
                  << ", after the last " << settledThreadCount (threadsAfterFirst) << std::endl;

    // The strict host restores the state once more in a plug-in of its own, keeping the values as
    // a host does that holds a copy of each (see ShadowValueHost).
    if (strict && ! (stateToLoad.isEmpty() && presetToLoad.isEmpty()))
    {
        const auto componentState = presetToLoad.isEmpty() ? ShadowValueHost::componentStateOfHostState (stateToLoad)
                                                           : ShadowValueHost::componentStateOfPreset (presetToLoad);
        if (componentState.isEmpty())
            return fail ("no component state in what was restored");

        StrictRestoreLock valuesLock;
        std::cout << ShadowValueHost::restoreAndCheck (bundle, componentState, valuesLock);
        return strictVerdict (valuesLock, "every restored value reached the host's copies and stayed");
    }

    return 0;
}
