/*
 * A processor that makes no sound and takes no MIDI, kept only to own a value-tree state built
 * from the layout it is given. getValue and setValue convert between each parameter's normalised 0
 * to 1 value and its own range. setValue goes through setValueNotifyingHost, so listeners on the
 * parameter hear the change as they would hear a host's edit.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A bare processor whose value-tree state holds the parameters that controls bind to in the
    interface tests and the gallery. */
class ParameterHost : public juce::AudioProcessor
{
public:
    /* The state is a member, built after the AudioProcessor base, so it can register the layout's
       parameters with this processor; it has no undo manager and its tree is typed "Parameters". */
    explicit ParameterHost (juce::AudioProcessorValueTreeState::ParameterLayout layout)
        : state (*this, nullptr, "Parameters", std::move (layout))
    {
    }

    /** The parameter's value in its own range. */
    float getValue (const juce::String& id) const
    {
        /* The id must name a parameter of the layout: the pointer is used unchecked. */
        auto* parameter = state.getParameter (id);
        /* In a linear range of 0 to 10, a stored 0.5 comes back as 5. */
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** Sets the parameter as the host does, from its own range. */
    void setValue (const juce::String& id, float value)
    {
        auto* parameter = state.getParameter (id);
        /* Going the other way, 5 in that range is stored as 0.5 before listeners are told. */
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /* These overrides leave audio, programs and saved state empty. */
    const juce::String getName() const override                          { return "ParameterHost"; }
    void prepareToPlay (double, int) override                            {}
    void releaseResources() override                                     {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override                         { return 0.0; }
    bool acceptsMidi() const override                                    { return false; }
    bool producesMidi() const override                                   { return false; }
    juce::AudioProcessorEditor* createEditor() override                  { return nullptr; }
    bool hasEditor() const override                                      { return false; }
    int getNumPrograms() override                                        { return 1; }
    int getCurrentProgram() override                                     { return 0; }
    void setCurrentProgram (int) override                                {}
    const juce::String getProgramName (int) override                     { return {}; }
    void changeProgramName (int, const juce::String&) override           {}
    void getStateInformation (juce::MemoryBlock&) override               {}
    void setStateInformation (const void*, int) override                 {}

    /* Public, so that controls can attach to its parameters directly. */
    juce::AudioProcessorValueTreeState state;
};
