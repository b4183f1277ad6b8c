#include "core/OrbisonicAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    /** Runs the headless host on the built bundle; returns its exit code and output. */
    std::pair<int, juce::String> runHost (const juce::StringArray& options)
    {
        juce::StringArray command { VS_HOST_PROGRAM, VS_PLUGIN_BUNDLE };
        command.addArray (options);

        juce::ChildProcess host;
        if (! host.start (command))
            return { -1, "cannot start " + command.joinIntoString (" ") };

        const auto output = host.readAllProcessOutput();
        host.waitForProcessToFinish (-1);
        return { (int) host.getExitCode(), output };
    }

    /** A state file written by the host: its own wrapping around the plug-in's component state,
        which starts with the plug-in's binary XML block. */
    struct HostStateFile
    {
        std::unique_ptr<juce::XmlElement> hostXml;
        juce::MemoryBlock component;

        explicit HostStateFile (const juce::File& file)
        {
            juce::MemoryBlock data;
            file.loadFileAsData (data);
            hostXml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
            if (auto* element = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr)
                component.fromBase64Encoding (element->getAllSubText());
        }

        size_t pluginBlockSize() const
        {
            if (component.getSize() < 9 || std::memcmp (component.getData(), "VC2!", 4) != 0)
                return 0;
            return 9 + (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (component.getData()) + 4);
        }

        /** The plug-in's own block: "VC2!", length, XML and the zero byte. */
        juce::MemoryBlock pluginBlock() const
        {
            return { component.getData(), juce::jmin (pluginBlockSize(), component.getSize()) };
        }

        /** Replaces the plug-in's block and keeps what the wrapper stored after it. */
        void setPluginBlock (const juce::MemoryBlock& block)
        {
            const auto oldSize = pluginBlockSize();
            juce::MemoryBlock replaced (block);
            replaced.append (static_cast<const char*> (component.getData()) + oldSize, component.getSize() - oldSize);
            component = replaced;

            auto* element = hostXml->getChildByName ("IComponent");
            element->deleteAllTextElements();
            element->addTextElement (component.toBase64Encoding());
        }

        bool write (const juce::File& file) const
        {
            juce::MemoryBlock data;
            juce::AudioProcessor::copyXmlToBinary (*hostXml, data);
            return file.replaceWithData (data.getData(), data.getSize());
        }
    };

    juce::String path (const juce::File& file) { return file.getFullPathName(); }
}

TEST (Vst3HostStateTest, StateSavedByOneInstanceRestoresIntoANewOneAndSavesTheSameBytes)
{
    const auto folder = TestEnvironment::makeTemporaryFolder ("host-state");
    const auto first = folder.getChildFile ("first.state");
    const auto seeded = folder.getChildFile ("seeded.state");
    const auto second = folder.getChildFile ("second.state");
    const auto third = folder.getChildFile ("third.state");

    // One host instance changes a parameter and saves its state.
    auto [code, output] = runHost ({ "--seconds", "0.1", "--set", "Volume=0.25", "--set", "Plugin State=0", "--save-state", path (first) });
    ASSERT_EQ (code, 0) << output;

    HostStateFile firstState (first);
    ASSERT_NE (firstState.hostXml, nullptr);
    ASSERT_GT (firstState.pluginBlockSize(), 9u) << "the component state does not start with the plug-in's block";

    // The host offers no way to set non-parameter values, so they are written into the saved
    // block by an instance of the processor in this program.
    juce::MemoryBlock expected;
    {
        OrbisonicAudioProcessor processor;
        const auto block = firstState.pluginBlock();
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("Volume")->getValue(), 0.25f);
        EXPECT_FLOAT_EQ (processor.parameters.getParameter ("PluginState")->getValue(), 0.0f);

        processor.setNonParameterData (0, (juce::int64) 9007199254740993LL);
        processor.setNonParameterData (1, (juce::int64) 12);
        processor.setNonParameterData (4, true);
        processor.setNonParameterData (6, 5);
        processor.setNonParameterData (11, 3);
        processor.getStateInformation (expected);
    }
    firstState.setPluginBlock (expected);
    ASSERT_TRUE (firstState.write (seeded));

    // A new host instance restores it, checks its own round trip and saves; a third one
    // restores that and saves the same bytes again.
    std::tie (code, output) = runHost ({ "--seconds", "0.1", "--load-state", path (seeded), "--state-roundtrip", "--save-state", path (second) });
    ASSERT_EQ (code, 0) << output;
    std::tie (code, output) = runHost ({ "--seconds", "0.1", "--load-state", path (second), "--save-state", path (third) });
    ASSERT_EQ (code, 0) << output;

    const HostStateFile secondState (second);
    EXPECT_EQ (secondState.pluginBlock(), expected);

    juce::MemoryBlock secondBytes, thirdBytes;
    second.loadFileAsData (secondBytes);
    third.loadFileAsData (thirdBytes);
    EXPECT_EQ (thirdBytes, secondBytes);

    OrbisonicAudioProcessor check;
    const auto block = secondState.pluginBlock();
    check.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_FLOAT_EQ (check.parameters.getParameter ("Volume")->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (check.parameters.getParameter ("PluginState")->getValue(), 0.0f);
    EXPECT_TRUE (check.getNonParameterData (0).equalsWithSameType ((juce::int64) 9007199254740993LL));
    EXPECT_TRUE (check.getNonParameterData (1).equalsWithSameType ((juce::int64) 12));
    EXPECT_TRUE (check.getNonParameterData (4).equalsWithSameType (true));
    EXPECT_TRUE (check.getNonParameterData (6).equalsWithSameType (5));
    EXPECT_TRUE (check.getNonParameterData (11).equalsWithSameType (3));
}
