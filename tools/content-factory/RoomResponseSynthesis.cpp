/*
 * Builds a room's render filters in stages. The first stage turns each input's image sources, up
 * to the model's early time, into band-shaped spherical-harmonic responses and adds isotropic
 * diffuse noise before lateStart. Next it copies the first earlyPartitions frames per input into
 * room.early. After lateStart, the sum of both inputs is convolved with the head's decoder filters
 * into two ear signals, and per-ear noise coloured by the head's diffuse-field power is added.
 * Finally, the ear signals are cut into late blocks. One random generator is shared by all noise
 * calls, so the fixed order of these stages makes a seed reproduce the same filters.
 */
#include "content-factory/RoomResponseSynthesis.h"

#include "content-factory/SphericalHarmonics.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>

namespace factory
{
    double RoomResponseSynthesis::responseLength (const ShoeboxRoomModel& model)
    {
        double longest = 0.0;
        for (int b = 0; b < OctaveBands::count; ++b)
            longest = std::max (longest, model.reverberationTime (b));
        // The clamp keeps very dry rooms at 0.5 s and very live ones at maximumLength (2.8 s).
        return std::clamp (longest, 0.5, maximumLength);
    }

    fixtures::RoomFilters RoomResponseSynthesis::synthesise (const ShoeboxRoomModel& model, const BinauralDecoderFit::Result& head,
                                                             double sampleRate, uint32_t seed)
    {
        const auto& spec = model.specification();
        const int channels = SphericalHarmonics::channelsForOrder (order);
        const int frame = fixtures::RoomFilters::frameSize;
        // The lead in samples, e.g. 0.0015 × 48000 = 72. The direct sound is placed at this
        // sample.
        const int lead = (int) std::lround (leadTime * sampleRate);

        fixtures::RoomFilters room;
        room.shChannels = channels;
        room.earlyPartitions = earlyPartitions;
        const int lateBlock = room.lateBlockSize();
        const int wanted = (int) std::ceil (responseLength (model) * sampleRate);
        // Late slices are read from (q + 1) × lateBlock, one block in. This leaves one block fewer
        // than ceil (wanted / lateBlock), but at least one. For example, with wanted 10000 and a
        // block of 4096, ceil gives 3, so 2 partitions.
        room.latePartitions = std::max (1, (wanted + lateBlock - 1) / lateBlock - 1);
        const int total = room.responseLength();

        // Image sources, per input, as band-shaped spherical-harmonic responses.
        const int imageLength = std::min (total, lead + (int) std::ceil (spec.earlyTime * sampleRate) + 1);
        // It is at least the early partitions' length, so copying into room.early never reads past
        // the end of the sh responses.
        const int shLength = std::max (imageLength, earlyPartitions * frame);
        std::vector<std::vector<std::vector<double>>> sh (2, std::vector<std::vector<double>> ((size_t) channels));
        for (int input = 0; input < 2; ++input)
        {
            std::vector<std::vector<std::vector<double>>> bandTrains ((size_t) channels,
                std::vector<std::vector<double>> (OctaveBands::count, std::vector<double> ((size_t) shLength, 0.0)));
            for (const auto& image : model.imageSources (input, spec.earlyTime))
            {
                // Delays are measured from the direct path, so the direct sound itself lands
                // exactly at the lead sample. Images that round past imageLength are dropped.
                const int delay = lead + (int) std::lround ((image.distance - spec.loudspeakerDistance) / ShoeboxRoomModel::speedOfSound * sampleRate);
                if (delay >= imageLength)
                    continue;
                const auto y = SphericalHarmonics::evaluate (order, image.azimuth, image.elevation);
                for (int c = 0; c < channels; ++c)
                    for (int b = 0; b < OctaveBands::count; ++b)
                        bandTrains[(size_t) c][(size_t) b][(size_t) delay] += y[(size_t) c] * image.gain[(size_t) b];
            }
            for (int c = 0; c < channels; ++c)
            {
                // The direct sound's gains are equal in every band, so it stays a clean impulse.
                sh[(size_t) input][(size_t) c] = OctaveBands::shape (bandTrains[(size_t) c], sampleRate);
            }
        }

        const int lateStart = earlyPartitions * frame;
        std::vector<std::vector<double>> ears (2, std::vector<double> ((size_t) total, 0.0));
        // The diffuse field. Its energy follows the statistical decay of the room, 4πc/V at the
        // source's energy falling by 60 dB in each band's reverberation time; while the image
        // sources last it holds only what their reflections scattered out of the specular paths
        // (1 - (1 - s)^n after n reflections, n = c t S / 4V), afterwards all of it. Within the
        // spherical-harmonic part it is independent noise of equal power in every channel (an
        // isotropic field, decoded by the head like everything else); in the binaural part it is
        // independent noise per ear, coloured by the head's diffuse-field response.
        const double directTime = spec.loudspeakerDistance / ShoeboxRoomModel::speedOfSound;
        // Amplitude per sample: the square root of the 4πc/V energy spread over sampleRate samples
        // per second. It is scaled by the direct distance because image gains are 1 at that
        // distance (gain = direct / distance).
        const double level = std::sqrt (4.0 * std::numbers::pi * ShoeboxRoomModel::speedOfSound / (model.volume() * sampleRate))
                           * spec.loudspeakerDistance;
        // Mean reflections per second, c S / 4V. A 6 × 4 × 3 m room (V 72, S 108) gives 343 × 108
        // / 288 ≈ 129.
        const double reflectionRate = ShoeboxRoomModel::speedOfSound * model.surfaceArea() / (4.0 * model.volume());
        // The last 5 % of the response fades to zero, so the late part ends without a step.
        const int fadeOut = total / 20;
        const auto envelope = [&] (int band, int n)
        {
            if (n < lead)
                return 0.0;
            // Time counts from the moment the source emits, so the decay already includes the
            // direct sound's travel time.
            const double t = (n - lead) / sampleRate + directTime;
            // For example, with scattering 0.1, 129 reflections per second and t = 0.02 s, n ≈
            // 2.57, giving a share of 1 - 0.9^2.57 ≈ 0.24. From imageLength on, the whole diffuse
            // energy is used.
            const double share = n >= imageLength ? 1.0 : 1.0 - std::pow (1.0 - spec.scattering, reflectionRate * t);
            // The amplitude factor exp (-3 ln 10 · t / T) equals 10^-3, i.e. -60 dB, at t = T.
            double g = level * std::sqrt (share) * std::exp (-3.0 * std::numbers::ln10 / model.reverberationTime (band) * t);
            if (n >= total - fadeOut)
                g *= 0.5 * (1.0 + std::cos (std::numbers::pi * (n - (total - fadeOut)) / fadeOut));
            return g;
        };
        // Every noise call below draws from this one generator. Reordering the calls changes the
        // noise a given seed produces.
        std::mt19937 random (seed);
        std::normal_distribution<double> normal (0.0, 1.0);
        const auto diffuseNoise = [&] (int from, int to, const std::function<double (int)>& colour)
        {
            // The vectors are sized to `to` and start at zero, so samples before `from` stay
            // silent and indices line up with the response.
            std::vector<std::vector<double>> bands (OctaveBands::count, std::vector<double> ((size_t) to, 0.0));
            double colours[OctaveBands::count];
            // Colours are evaluated once per call, because the ear colour sums over the whole
            // diffuse spectrum.
            for (int b = 0; b < OctaveBands::count; ++b)
                colours[b] = colour (b);
            for (int n = from; n < to; ++n)
            {
                // One Gaussian sample feeds every band; the bands differ only in their envelope
                // and colour before being shaped and summed.
                const double x = normal (random);
                for (int b = 0; b < OctaveBands::count; ++b)
                    bands[(size_t) b][(size_t) n] = x * envelope (b, n) * colours[b];
            }
            return OctaveBands::shape (bands, sampleRate);
        };
        for (int input = 0; input < 2; ++input)
            for (int c = 0; c < channels; ++c)
            {
                // Each input and channel gets fresh, uncoloured noise, and only below lateStart;
                // the late noise is added per ear further down.
                const auto noise = diffuseNoise (0, lateStart, [] (int) { return 1.0; });
                for (int n = 0; n < lateStart; ++n)
                    sh[(size_t) input][(size_t) c][(size_t) n] += noise[(size_t) n];
            }

        // Early part: the first partitions of each input's spherical-harmonic response.
        room.early.assign (2, std::vector<std::vector<std::vector<float>>> ((size_t) earlyPartitions,
                                  std::vector<std::vector<float>> ((size_t) channels)));
        for (int input = 0; input < 2; ++input)
            for (int p = 0; p < earlyPartitions; ++p)
                for (int c = 0; c < channels; ++c)
                {
                    auto& segment = room.early[(size_t) input][(size_t) p][(size_t) c];
                    segment.resize ((size_t) frame);
                    for (int n = 0; n < frame; ++n)
                        segment[(size_t) n] = (float) sh[(size_t) input][(size_t) c][(size_t) (p * frame + n)];
                }

        // Late part, binaural and driven by the sum of the inputs: the later image sources of both
        // loudspeakers at 1/√2 each (the energy of one loudspeaker's), decoded with the head.
        for (int c = 0; c < channels; ++c)
        {
            std::vector<double> sum ((size_t) shLength, 0.0);
            bool any = false;
            // Noise was added only below lateStart, so past it sh holds only the shaped image
            // sources. When those end before lateStart, every channel is skipped here and the late
            // part is noise alone.
            for (int n = lateStart; n < shLength; ++n)
            {
                sum[(size_t) n] = (sh[0][(size_t) c][(size_t) n] + sh[1][(size_t) c][(size_t) n]) / std::numbers::sqrt2;
                any = any || sum[(size_t) n] != 0.0;
            }
            if (! any)
                continue;
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& filter = head.decoder.filters[(size_t) ear][(size_t) c];
                for (int n = lateStart; n < shLength; ++n)
                {
                    const double v = sum[(size_t) n];
                    if (v == 0.0)
                        continue;
                    // Direct convolution with the decoder filter, cut off at the response's total
                    // length.
                    for (size_t k = 0; k < filter.size() && n + (int) k < total; ++k)
                        ears[(size_t) ear][(size_t) n + k] += v * filter[k];
                }
            }
        }

        for (int ear = 0; ear < 2; ++ear)
        {
            // The head's diffuse-field power over each band.
            const auto colour = [&] (int band)
            {
                double power = 0.0, weight = 0.0;
                const auto& diffuse = head.diffusePower[(size_t) ear];
                for (size_t k = 1; k < diffuse.size(); ++k)
                {
                    // Weights each FFT bin by the band's mask at the bin's frequency, k ×
                    // sampleRate / fftSize, skipping bin 0. The square root turns the weighted
                    // mean power into an amplitude; a band with no bins gets 0.
                    const double w = OctaveBands::mask (band, (double) k * sampleRate / BinauralDecoderFit::fftSize);
                    power += w * diffuse[k];
                    weight += w;
                }
                return weight > 0.0 ? std::sqrt (power / weight) : 0.0;
            };
            // The tail is built per ear, so the two ears get independent noise.
            const auto tail = diffuseNoise (lateStart, total, colour);
            for (int n = lateStart; n < total; ++n)
                ears[(size_t) ear][(size_t) n] += tail[(size_t) n];
        }

        room.late.assign ((size_t) room.latePartitions, std::vector<std::vector<float>> (2));
        for (int q = 0; q < room.latePartitions; ++q)
            for (int ear = 0; ear < 2; ++ear)
            {
                auto& segment = room.late[(size_t) q][(size_t) ear];
                segment.resize ((size_t) lateBlock);
                for (int n = 0; n < lateBlock; ++n)
                    segment[(size_t) n] = (float) ears[(size_t) ear][(size_t) ((q + 1) * lateBlock + n)];
            }
        return room;
    }
}
