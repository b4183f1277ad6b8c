// Render data files (room encoder and binaural decoder data, both layouts). The input is read as
// the content library reads a render data file (whole, then the checksum); a copy whose declared
// payload is resealed, so that mutations get past the checksum as a crafted file would, is then
// parsed as room and as decoder data and loaded into an order 3 renderer beside a valid
// counterpart, which processes one frame with it.
#include "content/BinauralProfileFiles.h"
#include "engine/RenderDataBlock.h"
#include "engine/SpatialAudioPrerender.h"
#include "engine/SpatialAudioRender.h"
#include "tools/fixtures/RenderDataEditor.h"
#include "tools/fixtures/RenderDataGenerator.h"
#include "tools/fixtures/RenderDataWriter.h"
#include "tools/fuzz/FuzzScratch.h"

namespace
{
    using fixtures::RenderDataEditor;
    using fixtures::RenderDataGenerator;
    using fixtures::RenderDataWriter;

    juce::File file;
    std::vector<uint8_t> validRoom, validProfile;
    std::unique_ptr<SpatialAudioRender> renderer;

    /** Stores the valid checksum of the declared payload when it lies inside the bytes. */
    void resealDeclaredPayload (std::vector<uint8_t>& bytes)
    {
        if (bytes.size() < RenderDataEditor::payloadOffset)
            return;

        const auto declared = RenderDataEditor::readWord (bytes, RenderDataEditor::payloadLengthOffset);
        if (declared <= bytes.size() - RenderDataEditor::payloadOffset)
            RenderDataEditor::resealDeclaredPayload (bytes);
    }

    void renderOneFrame()
    {
        float left[192] = {}, right[192] = {};
        left[0] = 1.0f;
        float* channels[] = { left, right };
        renderer->process (channels, channels, 2, 192);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    file = FuzzScratch::checkIsolation().getChildFile ("stereo_48000.bin");
    validRoom = RenderDataWriter::writeRoom (RenderDataGenerator::makeRoom (16, 2, 1, RenderDataGenerator::Shape::delta), {});
    validProfile = RenderDataWriter::writeDecoder (RenderDataGenerator::makeDecoder (16, RenderDataGenerator::Shape::delta), {});
    renderer = std::make_unique<SpatialAudioRender> (3, 192, 2);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (auto block = readRenderDataFile (FuzzScratch::write (file, data, size)))
        isValidRenderData (*block);

    std::vector<uint8_t> sealed (data, data + size);
    resealDeclaredPayload (sealed);

    const RenderDataBlock input (sealed.data(), sealed.size());
    RenderDataBlock::RoomData room;
    RenderDataBlock::DecoderData decoder;
    input.parseRoom (room);
    input.parseDecoder (decoder);
    SpatialAudioPrerender::getResponseLength (input);

    if (renderer->loadRenderData (input, RenderDataBlock (validProfile.data(), validProfile.size())))
        renderOneFrame();
    if (renderer->loadRenderData (RenderDataBlock (validRoom.data(), validRoom.size()), input))
        renderOneFrame();

    return 0;
}
