#pragma once

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

/** The scratch folder of a fuzz target and the files it hands to the readers there. The product's
    folders must point into it (scripts/fuzz sets the environment as the tests do), so that no
    input ever reaches the real documents or content folders. */
class FuzzScratch
{
public:
    /** Stops the target unless every product folder is redirected; returns the scratch folder
        ($VS_FUZZ_SCRATCH), created when missing. */
    static juce::File checkIsolation()
    {
        for (const char* name : { "VS_FUZZ_SCRATCH", "VS_DOCUMENTS_DIR", "VS_DATA_DIR", "VS_CACHE_DIR", "VS_REGISTRY_FILE" })
        {
            if (std::getenv (name) == nullptr)
            {
                std::fprintf (stderr, "%s is not set: run the fuzz targets through scripts/fuzz\n", name);
                std::exit (2);
            }
        }

        const auto folder = get();
        folder.createDirectory();
        return folder;
    }

    static juce::File get()      { return juce::File (juce::String::fromUTF8 (std::getenv ("VS_FUZZ_SCRATCH"))); }

    /** Replaces the file's content with the bytes (creating its folder). The bytes are written in
        place, without the temporary file, flush to the disk and rename of a safe save: only the
        readers behind the file are under test, and the file is rewritten for every input. */
    static const juce::File& write (const juce::File& file, const uint8_t* data, size_t size)
    {
        const auto path = file.getFullPathName();
        int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0 && errno == ENOENT && file.getParentDirectory().createDirectory())
            fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

        if (fd < 0 || ! writeAll (fd, data, size) || ::close (fd) != 0)
            std::abort();   // the scratch folder must be writable, or nothing is tested

        return file;
    }

    static const juce::File& write (const juce::File& file, const std::vector<uint8_t>& bytes)
    {
        return write (file, bytes.data(), bytes.size());
    }

    /** Runs the teardown when the target exits, before the framework's record of running threads
        goes. The first thread to run makes that record, on itself, so it may be made after a
        handler registered right after the objects that started the thread: its clean-up would
        then run before the handler, and a thread that the teardown starts (a processor's last
        usage event) would use it after it went. A thread run to its end here makes sure the
        record exists before the handler is registered. */
    static void tearDownAtExit (void (*teardown)())
    {
        struct FirstThread final : juce::Thread
        {
            FirstThread() : juce::Thread ("fuzz start") {}
            void run() override {}
        };

        FirstThread first;
        first.startThread();
        first.waitForThreadToExit (-1);
        std::atexit (teardown);
    }

private:
    static bool writeAll (int fd, const uint8_t* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;

            data += written;
            size -= (size_t) written;
        }
        return true;
    }

    FuzzScratch() = delete;
};
