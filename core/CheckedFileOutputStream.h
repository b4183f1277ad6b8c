#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/** A new file written from its start, for a file that must hold every byte written or be known
    not to: downloads, unpacked and copied content. Each write hands all of its bytes to the
    system at once (a write the disk takes only in part goes on with the rest, an interrupted one
    is tried again), and the first failure of a write, of the flush to the disk or of the close is
    kept with the system's reason ("No space left on device"). After a failure nothing more is
    written. A file of the name is emptied first (keeping its mode); the caller removes a file
    that failed.
*/
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    /** Creates the file with the mode, narrowed by the umask (or empties the file of the name). */
    explicit CheckedFileOutputStream (const juce::File& file, int fileMode = 0666);

    /** Closes the file if close() was not called (its outcome is then not known to anyone). */
    ~CheckedFileOutputStream() override;

    bool openedOk() const noexcept                  { return descriptor >= 0; }

    /** Flushes the file to the disk and closes it: ok when the file holds every byte written,
        else the first failure (see getStatus). Only the first call closes; later ones repeat
        its outcome. */
    juce::Result close();

    /** Ok while nothing failed, else "Could not create the file <path>: <reason>" or "Could not
        write the file <path>: <reason>" for the first failure. */
    juce::Result getStatus() const;

    /** The system's text for the first failure (strerror of its errno); empty while none. */
    juce::String getSystemError() const;

    /** The errno of the first failure; 0 while none. */
    int getErrorNumber() const noexcept             { return error; }

    juce::File getFile() const                      { return file; }

    //==============================================================================================
    /** False, writing nothing more, once anything failed. */
    bool write (const void* data, size_t numBytes) override;

    /** Nothing is held back: every write reaches the system at once. The flush to the disk is
        close()'s. */
    void flush() override {}

    juce::int64 getPosition() override              { return position; }
    bool setPosition (juce::int64 newPosition) override;

    /** Writes every byte to the descriptor, resuming after a short or an interrupted write;
        false with errno set on failure. */
    static bool writeAll (int fd, const void* data, size_t numBytes);

private:
    bool fail (int errorNumber);

    const juce::File file;
    int descriptor = -1;
    int error = 0;
    bool openFailed = false, closed = false;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};
