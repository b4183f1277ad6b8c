#pragma once

/** Fades a few channels in from silence along a raised cosine (half a Hann window: neither the
    signal nor its slope steps at either end), over a fixed number of samples counted from start()
    however the samples are split into blocks. At rest it leaves the signal untouched. Nothing
    here allocates, locks or calls the system. */
class RaisedCosineFadeIn
{
public:
    //==============================================================================
    /** Sets the length in samples (0 or less: no fade) and puts the fade at rest. */
    void prepare (int lengthInSamples) noexcept;

    /** The next sample processed is the fade's first, which is silent. */
    void start() noexcept;

    /** True from start() until the fade has reached full level. */
    bool isFading() const noexcept              { return position < length; }

    /** The fade's gain at its k-th sample: 0.5 - 0.5 cos (pi k / length), 1 from length on. */
    double gainAt (int k) const noexcept;

    //==============================================================================
    /** Multiplies numSamples of each channel by the fade's gains, going on from where the last
        block left it; nothing once at rest. */
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    int length = 0;
    int position = 0;                           // the next sample's index in the fade; length at rest
    double stepCosine = 1.0, stepSine = 0.0;    // one sample's turn of the cosine: pi / length
    double cosine = 1.0, sine = 0.0;            // cos and sin of pi * position / length
};
