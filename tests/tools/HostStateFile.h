#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>

/** A state file written by the headless host: its own wrapping around the plug-in's component
    state, which starts with the plug-in's binary XML block. */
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
