#include "vst3-host/ShadowValueHost.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The SDK's example host classes (compiled with the framework's host) before the framework's
// VST3 headers, which take back the macros they need.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wconversion",
                                     "-Wsign-conversion", "-Wextra-semi", "-Wzero-as-null-pointer-constant")
#include <public.sdk/source/vst/hosting/hostclasses.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <atomic>
#include <thread>
#include <vector>

#include <dlfcn.h>

using namespace Steinberg;

namespace
{
    /** One parameter as the host keeps it: its copy of the value, and whether the host set the
        copy since it last pushed it into the controller. */
    struct HostParameter
    {
        Vst::ParamID id = 0;
        juce::String name;
        Vst::ParamValue copy = 0.0, restored = 0.0, defaultValue = 0.0;
        bool marked = false;
    };

    /** The host's side of one plug-in: its parameter copies and its component handler. What
        reads or writes the copies holds the strict lock, as a host does that guards each plug-in
        with one lock; a restart that cannot take it (inside the restore, on the restoring thread)
        is a failure of the lock's. */
    class Host final : public Vst::IComponentHandler
    {
    public:
        Host (StrictRestoreLock& l, std::thread::id hostThreadIn) : lock (l), hostThread (hostThreadIn) {}

        tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
        {
            if (FUnknownPrivate::iidEqual (iid, FUnknown::iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler::iid))
            {
                *object = static_cast<Vst::IComponentHandler*> (this);
                return kResultOk;
            }

            *object = nullptr;
            return kNoInterface;
        }

        // Lives on the stack beyond the plug-in.
        uint32 PLUGIN_API addRef() override   { return 1; }
        uint32 PLUGIN_API release() override  { return 1; }

        tresult PLUGIN_API beginEdit (Vst::ParamID) override  { return kResultOk; }
        tresult PLUGIN_API endEdit (Vst::ParamID) override    { return kResultOk; }

        tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
        {
            // An edit of the plug-in's: the host keeps it and pushes it back on its next read.
            if (! lock.enter ("performEdit"))
                return kResultOk;

            for (auto& parameter : parameters)
                if (parameter.id == id)
                {
                    parameter.copy = value;
                    parameter.marked = true;
                }

            lock.leave();
            return kResultOk;
        }

        tresult PLUGIN_API restartComponent (int32 flags) override
        {
            if ((flags & Vst::kParamValuesChanged) == 0)
                return kResultOk;

            if (std::this_thread::get_id() != hostThread)
                ++restartsOffTheHostsThread;

            if (lock.enter ("restartComponent"))
            {
                readAgain();
                lock.leave();
            }

            ++valueRestarts;
            return kResultOk;
        }

        /** The host reads every value from the controller again: a copy that differs takes the
            controller's value, and stays marked if it was. Hold the lock. */
        void readAgain()
        {
            for (auto& parameter : parameters)
                parameter.copy = controller->getParamNormalized (parameter.id);
        }

        /** The host reads its value, as its controls and scripts do: a marked copy is pushed into
            the controller first. Hold the lock. */
        Vst::ParamValue read (HostParameter& parameter)
        {
            if (std::exchange (parameter.marked, false))
                controller->setParamNormalized (parameter.id, parameter.copy);

            return parameter.copy;
        }

        StrictRestoreLock& lock;
        const std::thread::id hostThread;
        Vst::IEditController* controller = nullptr;
        std::vector<HostParameter> parameters;
        std::atomic<int> valueRestarts { 0 }, restartsOffTheHostsThread { 0 };
    };

    juce::String toString (const Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    juce::String describeAnswer (tresult answer)
    {
        switch (answer)
        {
            case kResultOk:         return "kResultOk";
            case kResultFalse:      return "kResultFalse";
            case kNotImplemented:   return "kNotImplemented";
            default:                return juce::String (answer);
        }
    }

    /** The plug-in's shared library in a bundle, where hosts on this system look for it. */
    juce::File libraryOf (const juce::File& bundle)
    {
        const auto found = bundle.getChildFile ("Contents/x86_64-linux").findChildFiles (juce::File::findFiles, false, "*.so");
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    /** The module, loaded and entered for the scope. */
    struct Module
    {
        explicit Module (const juce::File& library)
        {
            handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL);
            if (handle == nullptr)
                return;

            using Entry = bool (*) (void*);
            if (auto entry = reinterpret_cast<Entry> (::dlsym (handle, "ModuleEntry")); entry != nullptr && entry (handle))
                entered = true;

            using GetFactory = IPluginFactory* (PLUGIN_API*)();
            if (auto get = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory")); entered && get != nullptr)
                factory = owned (get());
        }

        ~Module()
        {
            factory = nullptr;

            using Exit = bool (*)();
            if (entered)
                if (auto exit = reinterpret_cast<Exit> (::dlsym (handle, "ModuleExit")))
                    exit();

            if (handle != nullptr)
                ::dlclose (handle);
        }

        void* handle = nullptr;
        bool entered = false;
        IPtr<IPluginFactory> factory;
    };

    IPtr<Vst::IComponent> createComponent (IPluginFactory& factory)
    {
        for (int32 i = 0; i < factory.countClasses(); ++i)
        {
            PClassInfo info;
            if (factory.getClassInfo (i, &info) != kResultOk || juce::String (info.category) != kVstAudioEffectClass)
                continue;

            Vst::IComponent* component = nullptr;
            if (factory.createInstance (info.cid, Vst::IComponent::iid, (void**) &component) == kResultOk && component != nullptr)
                return owned (component);
        }

        return nullptr;
    }

    IPtr<Vst::IEditController> createController (IPluginFactory& factory, Vst::IComponent& component)
    {
        Vst::IEditController* controller = nullptr;
        if (component.queryInterface (Vst::IEditController::iid, (void**) &controller) == kResultOk && controller != nullptr)
            return owned (controller);

        TUID controllerClass;
        if (component.getControllerClassId (controllerClass) != kResultOk
            || factory.createInstance (controllerClass, Vst::IEditController::iid, (void**) &controller) != kResultOk)
            return nullptr;

        return owned (controller);
    }

    juce::MemoryBlock stateOf (Vst::IComponent& component)
    {
        IPtr<MemoryStream> stream = owned (new MemoryStream());
        if (component.getState (stream) != kResultOk)
            return {};

        return { stream->getData(), (size_t) stream->getSize() };
    }

    IPtr<MemoryStream> streamOf (const juce::MemoryBlock& data)
    {
        IPtr<MemoryStream> stream = owned (new MemoryStream());
        int32 written = 0;
        stream->write (const_cast<void*> (data.getData()), (int32) data.getSize(), &written);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        return stream;
    }
}

juce::MemoryBlock ShadowValueHost::componentStateOfPreset (const juce::MemoryBlock& preset)
{
    auto stream = streamOf (preset);
    Vst::PresetFile file (stream);
    if (! file.readChunkList())
        return {};

    const auto* entry = file.getEntry (Vst::kComponentState);
    if (entry == nullptr || entry->offset < 0 || entry->size < 0 || (size_t) (entry->offset + entry->size) > preset.getSize())
        return {};

    return { static_cast<const char*> (preset.getData()) + entry->offset, (size_t) entry->size };
}

juce::MemoryBlock ShadowValueHost::componentStateOfHostState (const juce::MemoryBlock& hostState)
{
    // The framework's host keeps the component's state in base64 inside its own XML.
    juce::MemoryBlock state;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            if (! state.fromBase64Encoding (component->getAllSubText()))
                state.reset();

    return state;
}

juce::String ShadowValueHost::restoreAndCheck (const juce::File& bundle, const juce::MemoryBlock& componentState,
                                               StrictRestoreLock& lock)
{
    juce::StringArray report;
    const auto failure = [&] (const juce::String& line)
    {
        lock.addFailure (line);
        report.add ("values: FAILED " + line);
    };

    const Module module (libraryOf (bundle));
    if (module.factory == nullptr)
    {
        failure ("the plug-in's factory could not be loaded from " + bundle.getFullPathName());
        return report.joinIntoString ("\n") + "\n";
    }

    // The plug-in's factory is one per loaded module, shared with the host's own instance, and
    // keeps the context it is given: the host application lives as long as the program does.
    static auto* const application = new Vst::HostApplication();
    FUnknown* const hostContext = static_cast<Vst::IHostApplication*> (application);
    if (FUnknownPtr<IPluginFactory3> factory3 (module.factory); factory3 != nullptr)
        factory3->setHostContext (hostContext);

    Host host (lock, std::this_thread::get_id());
    auto component = createComponent (*module.factory);
    auto controller = component != nullptr ? createController (*module.factory, *component) : nullptr;
    if (controller == nullptr
        || component->initialize (hostContext) != kResultOk
        || controller->initialize (hostContext) != kResultOk)
    {
        failure ("the plug-in's component or controller could not be made");
        return report.joinIntoString ("\n") + "\n";
    }

    controller->setComponentHandler (&host);
    host.controller = controller;

    FUnknownPtr<Vst::IConnectionPoint> componentPoint (component), controllerPoint (controller);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->connect (controllerPoint);
        controllerPoint->connect (componentPoint);
    }

    FUnknownPtr<Vst::IAudioProcessor> processor (component);
    if (processor != nullptr)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        processor->setupProcessing (setup);
    }
    component->setActive (true);

    // The controller learns the component's state, and the host sets every control from its
    // session, as when a session with the plug-in opens.
    {
        const StrictRestoreLock::ScopedRestore restoring (&lock);
        const auto initial = stateOf (*component);
        auto stream = streamOf (initial);
        controller->setComponentState (stream);

        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (controller->getParameterInfo (i, info) != kResultOk || (info.flags & Vst::ParameterInfo::kIsReadOnly) != 0)
                continue;

            host.parameters.push_back ({ info.id, toString (info.title), info.defaultNormalizedValue, 0.0,
                                         info.defaultNormalizedValue, true });
        }
    }

    // The restore, and the host reading every value right after it, before anything the plug-in
    // sends later can reach it.
    int restartsAtRestore = 0;
    std::vector<Vst::ParamValue> afterLoad;
    {
        const StrictRestoreLock::ScopedRestore restoring (&lock);
        auto stream = streamOf (componentState);
        if (component->setState (stream) != kResultOk)
            failure ("the component refused the state");

        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        const auto answer = controller->setComponentState (stream);
        report.add ("values: setComponentState answered " + describeAnswer (answer)
                    + (answer == kResultOk ? ", the host read every value again" : ", the host did not read the values again"));

        for (auto& parameter : host.parameters)
            parameter.restored = controller->getParamNormalized (parameter.id);

        if (answer == kResultOk)
            host.readAgain();

        restartsAtRestore = host.valueRestarts.load();
        for (auto& parameter : host.parameters)
            afterLoad.push_back (host.read (parameter));
    }

    // Whatever the plug-in sends after the restore arrives, and the host reads every value again.
    constexpr int restartLimitMs = 10000, afterRestartMs = 500;
    for (int waited = 0; host.valueRestarts.load() <= restartsAtRestore && waited < restartLimitMs; waited += 5)
        juce::Thread::sleep (5);
    const auto restarted = host.valueRestarts.load() > restartsAtRestore;
    juce::Thread::sleep (afterRestartMs);

    std::vector<Vst::ParamValue> later, inController;
    if (lock.enter ("the host's second reading"))
    {
        for (auto& parameter : host.parameters)
        {
            later.push_back (host.read (parameter));
            inController.push_back (controller->getParamNormalized (parameter.id));
        }
        lock.leave();
    }

    report.add ("values: " + juce::String (restarted ? "a restart with the parameter values came after the restore"
                                                     : "no restart with the parameter values came within "
                                                       + juce::String (restartLimitMs / 1000) + " s after the restore")
                + "; restarts on another thread than the host's: " + juce::String (host.restartsOffTheHostsThread.load()));

    for (size_t i = 0; i < host.parameters.size() && i < later.size(); ++i)
    {
        const auto& parameter = host.parameters[i];
        const auto lost = afterLoad[i] != parameter.restored;
        const auto undone = ! lost && (later[i] != parameter.restored || inController[i] != parameter.restored);

        if (parameter.restored != parameter.defaultValue || lost || undone)
            report.add ("values: " + parameter.name + " restored " + juce::String (parameter.restored)
                        + ", the host's copy right after the load " + juce::String (afterLoad[i])
                        + ", a moment after the restart " + juce::String (later[i])
                        + ", the controller's " + juce::String (inController[i]));
        if (lost)
            failure (parameter.name + ": the restored value " + juce::String (parameter.restored)
                     + " was lost, the host read " + juce::String (afterLoad[i]) + " right after the load");
        else if (undone)
            failure (parameter.name + ": the restored value " + juce::String (parameter.restored)
                     + " was undone after the load: the host reads " + juce::String (later[i])
                     + ", the controller holds " + juce::String (inController[i]));
    }

    if (stateOf (*component) != componentState)
        failure ("the plug-in's own state differs from the restored state after the host read its values");
    else
        report.add ("values: the plug-in's own state is the restored state, byte for byte");

    component->setActive (false);
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    controller->setComponentHandler (nullptr);
    controller->terminate();
    component->terminate();

    return report.joinIntoString ("\n") + "\n";
}
