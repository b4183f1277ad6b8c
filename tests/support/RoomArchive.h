#pragma once

#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ZipArchiveWriter.h"

#include <juce_core/juce_core.h>

/** The archive of a room as the content service hands it out: the room's item folder, written
    by the fixture writer, at the top of a ZIP archive. */
inline juce::MemoryBlock makeRoomArchive (const fixtures::ContentTreeWriter::Room& room)
{
    using fixtures::ZipArchiveWriter;

    const auto staging = TestEnvironment::makeTemporaryFolder ("archive");
    const auto folder = fixtures::ContentTreeWriter::writeRoom (staging.getFullPathName().toStdString(), room);
    const juce::File itemFolder (folder.string());

    std::vector<ZipArchiveWriter::Entry> entries { ZipArchiveWriter::folder (itemFolder.getFileName().toStdString()) };

    for (const auto& file : itemFolder.findChildFiles (juce::File::findFiles, true))
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        entries.push_back (ZipArchiveWriter::file (file.getRelativePathFrom (staging).toStdString(), std::string()));
        entries.back().data.assign (static_cast<const uint8_t*> (bytes.getData()),
                                    static_cast<const uint8_t*> (bytes.getData()) + bytes.getSize());
    }

    const auto data = ZipArchiveWriter::write (entries);
    return { data.data(), data.size() };
}
