/*
 * Measures an installed factory set the way the product sees it. Both analyses load the binaural
 * profile's 48 kHz render data through the content library. analyseProfile renders single plane
 * waves with a synthetic room built here. analyseRooms renders each factory room's own data and
 * then plays pink noise through a whole plug-in instance. The rendered ears are compared with the
 * nearest measured head directions, and with the room models' reverberation times and image
 * sources. The plug-in playback is built inside a ScopedProductFolders scope, so the product looks
 * at the content folder instead of the user's folders.
 */
#include "content-factory/FactoryAnalysis.h"

#include "content-factory/FactoryContentSet.h"
#include "content-factory/LoudnessMeter.h"
#include "content-factory/MeasuredHrirSet.h"
#include "content-factory/PluginPlayback.h"
#include "content-factory/ResponseAnalysis.h"
#include "content-factory/RoomResponseSynthesis.h"
#include "content-factory/SphericalHarmonics.h"
#include "content/BinauralProfileFiles.h"
#include "content/LoadedBinauralProfile.h"
#include "content/SpaceDescriptionFiles.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"
#include "tools/fixtures/NoiseSignal.h"
#include "tools/fixtures/RenderDataWriter.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace factory
{
    namespace
    {
        // Every render and measurement here runs at 48 kHz, which matches the profile's data48000
        // block loaded below.
        constexpr double rate = 48000.0;

        // Returns the profile's 48 kHz render data. It returns null when the description can't be
        // read or its render data fails to load; callers then report the set as not loaded instead
        // of stopping.
        std::shared_ptr<const juce::MemoryBlock> loadProfile (const std::filesystem::path& contentFolder)
        {
            LoadedBinauralProfile profile;
            const auto file = juce::File (contentFolder.string()).getChildFile ("BinauralProfiles")
                                  .getChildFile (FactoryContentSet::profileFolderName()).getChildFile ("Description.json");
            if (readBinauralProfileDescriptionFile (file, profile.description) != 0 || ! loadBinauralProfileRenderData (profile))
                return nullptr;
            return profile.data48000;
        }

        /** Points the product's machine settings at the content folder ("InstallFolder"), and its
            documents and downloads folders at a scratch folder, for the object's life: a
            processor made meanwhile plays the set and touches none of the user's folders. */
        class ScopedProductFolders
        {
        public:
            // scratch is declared before the three environments, so it is created, with its
            // registry.json, before their initialisers take paths inside it.
            explicit ScopedProductFolders (const std::filesystem::path& contentFolder)
                : scratch (makeScratch (contentFolder)),
                  registry ("VS_REGISTRY_FILE", scratch.getChildFile ("registry.json").getFullPathName().toRawUTF8()),
                  documents ("VS_DOCUMENTS_DIR", scratch.getChildFile ("documents").getFullPathName().toRawUTF8()),
                  cache ("VS_CACHE_DIR", scratch.getChildFile ("cache").getFullPathName().toRawUTF8())
            {
            }

            // Runs before the members are destroyed, so the scratch folder is deleted while the
            // environment variables still name it. Any object that uses those folders has to be
            // gone by then.
            ~ScopedProductFolders()
            {
                scratch.deleteRecursively();
            }

        private:
            /** A new scratch folder holding the machine settings that name the content folder. */
            static juce::File makeScratch (const std::filesystem::path& contentFolder)
            {
                // getNonexistentChildFile picks a name not yet taken in the temp folder, so a
                // folder left from an earlier run is never reused.
                const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vs-analyse", {}, false);
                folder.createDirectory();
                // juce::JSON::toString quotes and escapes the absolute path, so a content folder
                // with backslashes or quotes still gives valid JSON.
                folder.getChildFile ("registry.json")
                      .replaceWithText ("{ \"InstallFolder\": "
                                        + juce::JSON::toString (juce::File (std::filesystem::absolute (contentFolder).string()).getFullPathName()) + " }");
                return folder;
            }

            const juce::File scratch;
            const ScopedEnvironment registry, documents, cache;
        };

        // Copies one channel of the buffer into doubles, the type that ResponseAnalysis and
        // LoudnessMeter take here.
        std::vector<double> channel (const juce::AudioBuffer<float>& buffer, int index)
        {
            const auto* data = buffer.getReadPointer (index);
            return { data, data + buffer.getNumSamples() };
        }

        /** The product's answer for a plane wave from the direction on the left input. */
        bool renderDirection (const juce::MemoryBlock& profile, double azimuth, std::vector<double> ears[2])
        {
            // A minimal room whose only filled path holds one tap per spherical-harmonic channel,
            // the direction's harmonic coefficients. The render is then the decoder's answer to a
            // plane wave from that direction, with no room sound added.
            fixtures::RoomFilters room;
            room.shChannels = SphericalHarmonics::channelsForOrder (FactoryContentSet::order);
            room.earlyPartitions = 2;
            room.latePartitions = 1;
            const auto y = SphericalHarmonics::evaluate (FactoryContentSet::order, azimuth, 0.0);
            // Every early entry gets shChannels empty filters and the late partition gets two
            // empty ones, so all declared partitions exist even though only early[0][0] is filled.
            room.early.assign (2, std::vector<std::vector<std::vector<float>>> (2, std::vector<std::vector<float>> ((size_t) room.shChannels)));
            for (int c = 0; c < room.shChannels; ++c)
                room.early[0][0][(size_t) c] = { (float) y[(size_t) c] };
            room.late.assign (1, std::vector<std::vector<float>> (2));
            const auto bytes = fixtures::RenderDataWriter::writeRoom (room);

            SpatialAudioPrerender prerender;
            juce::AudioBuffer<float> left, right;
            // The cancellation callback always answers false, so the prerender runs to the end. If
            // the prerenderer refuses, the direction is reported as not rendered.
            if (! prerender.prerender (RenderDataBlock (bytes.data(), bytes.size()), RenderDataBlock (profile),
                                       left, right, FactoryContentSet::order, [] { return false; }))
                return false;
            // Only the left input's answer is kept; its two channels are the two ears.
            ears[0] = channel (left, 0);
            ears[1] = channel (left, 1);
            return true;
        }
    }

    FactoryAnalysis::ProfileFigures FactoryAnalysis::analyseProfile (const std::filesystem::path& contentFolder, const std::string& hrirFile)
    {
        ProfileFigures figures;
        // Without a loadable profile the figures keep their defaults, with loaded false.
        const auto profile = loadProfile (contentFolder);
        if (profile == nullptr)
            return figures;
        const auto head = MeasuredHrirSet::load (hrirFile);

        std::vector<double> side[2], front[2];
        // The side source is at azimuth π/2 (90°, on the left) and the front source is at 0. Both
        // directions must render before loaded is set.
        if (! renderDirection (*profile, 0.5 * std::numbers::pi, side) || ! renderDirection (*profile, 0.0, front))
            return figures;
        figures.loaded = true;

        // The measured direction closest to the rendered side source. It is sampled at the set's
        // own rate, which is why head.sampleRate is used below.
        const auto& measured = head.nearest (0.5 * std::numbers::pi, 0.0);
        figures.itd = ResponseAnalysis::interauralDelay (side[0], side[1], rate);
        figures.measuredItd = ResponseAnalysis::interauralDelay (measured.ears[0], measured.ears[1], head.sampleRate);
        // ILD is the left band level minus the right one, so a source on the left gives a positive
        // value. For example, 12 dB left and 2 dB right give 10 dB.
        figures.ild = ResponseAnalysis::bandLevel (side[0], rate, 1000.0, 4000.0) - ResponseAnalysis::bandLevel (side[1], rate, 1000.0, 4000.0);
        figures.measuredIld = ResponseAnalysis::bandLevel (measured.ears[0], head.sampleRate, 1000.0, 4000.0)
                            - ResponseAnalysis::bandLevel (measured.ears[1], head.sampleRate, 1000.0, 4000.0);
        // A symmetric head would give 0 here, so the largest band difference up to 8 kHz shows how
        // far the decoder's ears differ for a source straight ahead.
        figures.frontMismatch = ResponseAnalysis::largestBandDifference (front[0], front[1], rate, 8000.0);
        return figures;
    }

    std::vector<FactoryAnalysis::RoomFigures> FactoryAnalysis::analyseRooms (const std::filesystem::path& contentFolder, const std::string& hrirFile)
    {
        std::vector<RoomFigures> result;
        // A missing profile is not fatal here. Each room still gets a record with its name,
        // measured lag and target, and with loaded false.
        const auto profile = loadProfile (contentFolder);
        const auto head = MeasuredHrirSet::load (hrirFile);
        // π/6 is +30°, the direction against which the lags rendered for each input are compared.
        const auto& at30 = head.nearest (std::numbers::pi / 6.0, 0.0);
        const double measuredLag = ResponseAnalysis::interauralDelay (at30.ears[0], at30.ears[1], head.sampleRate);

        // The whole plug-in at its default settings, with the set installed.
        const ScopedProductFolders folders (contentFolder);
        // Declared after folders, so it is built with the redirected folders and destroyed before
        // the scratch folder is deleted.
        PluginPlayback playback (rate);

        for (const auto& room : FactoryContentSet::rooms())
        {
            RoomFigures figures;
            figures.name = room.name;
            figures.measuredLag = measuredLag;
            const ShoeboxRoomModel model (room.model);
            // Band index 3 of the octave bands from 125 Hz to 8 kHz is 1 kHz, the band the header
            // gives for t30, t20 and target.
            figures.target = model.reverberationTime (3);

            SpaceContentDescription description;
            const auto file = juce::File (contentFolder.string()).getChildFile ("Spaces")
                                  .getChildFile (FactoryContentSet::roomFolderName (room)).getChildFile ("Description.json");
            // Any failure to read or validate, or an empty list of systems, pushes the partial
            // record and moves on. Every path pushes exactly once, so the result has one entry per
            // factory room.
            if (profile == nullptr || readSpaceDescriptionFile (file, description) != 0 || ! validateSpaceDescription (description)
                || description.playbackSystems.empty())
            {
                result.push_back (figures);
                continue;
            }
            // Only the first playback system of the description is rendered.
            const auto& system = description.playbackSystems.begin()->second;
            const auto data = readRenderDataFile (juce::File (system.folderPath).getChildFile (system.BinFileBaseName + "_48000.bin"));
            SpatialAudioPrerender prerender;
            juce::AudioBuffer<float> left, right;
            if (data == nullptr || ! isValidRenderData (*data)
                || ! prerender.prerender (RenderDataBlock (*data), RenderDataBlock (*profile), left, right, FactoryContentSet::order, [] { return false; }))
            {
                result.push_back (figures);
                continue;
            }
            figures.loaded = true;

            const auto l = channel (left, 0), r = channel (left, 1);
            // 4 ms at 48 kHz is 192 samples. Each window starts a quarter of that, 48 samples,
            // before the near ear's peak.
            const int directWindow = (int) (0.004 * rate);
            const auto head4ms = [&] (const std::vector<double>& s, int start)
            {
                return std::vector<double> (s.begin() + start, s.begin() + std::min ((int) s.size(), start + directWindow));
            };
            // The left ear is the near ear for the left input. Both ears share one start, so the
            // delay between them survives the cut. For example, a peak at sample 300 gives samples
            // 252 to 443, with the start clamped at 0.
            const int start = std::max (0, ResponseAnalysis::peakIndex (l) - directWindow / 4);
            figures.lagLeft = ResponseAnalysis::interauralDelay (head4ms (l, start), head4ms (r, start), rate);
            const auto rl = channel (right, 0), rr = channel (right, 1);
            // For the right input the right ear is the near one, so its peak sets the window.
            const int startRight = std::max (0, ResponseAnalysis::peakIndex (rr) - directWindow / 4);
            figures.lagRight = ResponseAnalysis::interauralDelay (head4ms (rl, startRight), head4ms (rr, startRight), rate);

            // First-order reflections clear of the direct sound's head response, while the image
            // sources last.
            std::vector<double> delays;
            for (const auto& image : model.imageSources (0, room.model.earlyTime))
            {
                // Extra path length over the direct sound, turned into seconds. If speedOfSound is
                // 343 m/s, an image 3.43 m farther away than the loudspeaker arrives 10 ms after
                // it.
                const double delay = (image.distance - room.model.loudspeakerDistance) / ShoeboxRoomModel::speedOfSound;
                // surface >= 0 keeps reflected images only. A reflection is expected only if it
                // arrives more than 3 ms after the direct sound and at least 5 ms before
                // earlyTime.
                if (image.surface >= 0 && delay > 0.003 && delay < room.model.earlyTime - 0.005)
                    delays.push_back (delay);
            }
            figures.reflectionsExpected = (int) delays.size();
            std::vector<double> both (l.size());
            for (size_t n = 0; n < l.size(); ++n)
                both[n] = l[n];
            figures.reflectionsFound = ResponseAnalysis::countReflections (both, rate, delays);

            // Both decay times are read from the left input's left ear, in band 3, the 1 kHz band
            // that target uses.
            figures.t30 = ResponseAnalysis::decayTime (l, rate, 3, 30.0);
            figures.t20 = ResponseAnalysis::decayTime (l, rate, 3, 20.0);
            for (const int order : { 3, 5 })
            {
                // If select fails, loaded turns false and the remaining loudness fields keep 0.
                // Order 3 fills loudness and loudnessSameNoise; order 5 fills the Order5 pair.
                if (! playback.select (room.id, false, order))
                {
                    figures.loaded = false;
                    break;
                }
                (order == 3 ? figures.loudness : figures.loudnessOrder5) = pinkNoiseGainThroughPlugin (playback, false);
                (order == 3 ? figures.loudnessSameNoise : figures.loudnessSameNoiseOrder5) = pinkNoiseGainThroughPlugin (playback, true);
            }
            result.push_back (figures);
        }
        return result;
    }

    double FactoryAnalysis::pinkNoiseGainThroughPlugin (PluginPlayback& playback, bool sameNoise)
    {
        const auto sampleRate = playback.getSampleRate();
        // At 48 kHz, skip is 48000 samples and length is 108000, so 1.25 s is measured.
        const auto skip = (size_t) sampleRate, length = (size_t) (2.25 * sampleRate);
        const auto pink = fixtures::NoiseSignal::pink (length, 1, 0.1f);
        // Stereo input, left and right. It is either the same pink noise twice, or a second noise
        // made with argument 2 instead of 1. The level 0.1f is the header's -20 dBFS.
        std::vector<std::vector<float>> signal { pink, sameNoise ? pink : fixtures::NoiseSignal::pink (length, 2, 0.1f) };

        // Reads signal on each call, from sample skip on, so it measures whatever signal holds at
        // that moment.
        const auto loudness = [&]
        {
            std::vector<std::vector<double>> channels;
            for (const auto& samples : signal)
                channels.emplace_back (samples.begin(), samples.end());
            return LoudnessMeter::loudness (channels, sampleRate, skip);
        };
        // Taken before play; the second call then measures what play leaves in signal.
        const double input = loudness();
        playback.play (signal);
        return loudness() - input;
    }

    double FactoryAnalysis::pinkNoiseGain (const juce::AudioBuffer<float>& leftInputResponse,
                                           const juce::AudioBuffer<float>& rightInputResponse, double sampleRate, bool sameNoise)
    {
        const std::vector<double> ears[2][2] { { channel (leftInputResponse, 0), channel (leftInputResponse, 1) },
                                               { channel (rightInputResponse, 0), channel (rightInputResponse, 1) } };
        // ears is indexed [input][ear]. With independent noise, each input is passed with its own
        // two ear responses.
        if (! sameNoise)
            return LoudnessMeter::pinkNoiseGain ({ { ears[0][0], ears[0][1] }, { ears[1][0], ears[1][1] } }, sampleRate);

        // The same noise on both inputs: one input through the sum of their responses, against
        // the loudness of both input channels.
        std::vector<std::vector<double>> sums (2);
        for (int ear = 0; ear < 2; ++ear)
        {
            sums[(size_t) ear] = ears[0][ear];
            // Padded with zeros to the longer response, so the tail of the right input is kept.
            // For example, lengths 100 and 120 give 120.
            sums[(size_t) ear].resize (std::max (ears[0][ear].size(), ears[1][ear].size()), 0.0);
            for (size_t n = 0; n < ears[1][ear].size(); ++n)
                sums[(size_t) ear][n] += ears[1][ear][n];
        }
        // Two identical input channels carry 10·log10(2) ≈ 3.01 dB more loudness than the single
        // input measured here, so that amount is subtracted.
        return LoudnessMeter::pinkNoiseGain ({ sums }, sampleRate) - 10.0 * std::log10 (2.0);
    }
}
