#pragma once

#include "support/TestEnvironment.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ZipArchiveWriter.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>

/** The archive of an item as the content service hands it out: the item folder that `write`
    makes (with the fixture writer) inside the folder it is given, at the top of a ZIP archive. */
inline juce::MemoryBlock makeItemArchive (const std::function<std::filesystem::path (const std::filesystem::path&)>& write)
{
    using fixtures::ZipArchiveWriter;

    const auto staging = TestEnvironment::makeTemporaryFolder ("archive");
    const juce::File itemFolder (write (staging.getFullPathName().toStdString()).string());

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

/** The archive of a room (see makeItemArchive). */
inline juce::MemoryBlock makeRoomArchive (const fixtures::ContentTreeWriter::Room& room)
{
    return makeItemArchive ([&room] (const std::filesystem::path& folder) { return fixtures::ContentTreeWriter::writeRoom (folder, room); });
}
