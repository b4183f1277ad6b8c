#pragma once

#include "content/LoadedHeadphoneCompensation.h"
#include "core/HeadphoneCompensationBundleDescription.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

class OrbisonicDCLoader;

/*  "compensations.bin": the filters of every compensation of the bundle that
    "CompensationsBundle.json" describes, both files lying together in a compensations folder.

    Little-endian throughout. A 64-byte header starts with the text "compensations" (13 bytes, no
    terminating zero) and holds the record count as a 32-bit word at byte 17. The records follow
    from byte 64 without gaps, each:

        identifier, unread word, channel count (1), L1, L1 bytes of float samples (44100 Hz),
        0x7777, 0xFFFF, unread word, channel count (1), L2, L2 bytes of float samples (48000 Hz),
        0x9999, 0xFFFF

    with every number a 32-bit word, so a record is 44 + L1 + L2 bytes long.
*/

/** Replaces the library's compensations with those of the bundle file that have a record in the
    binary file: each holds the bundle's description of its identifier and the record's two
    one-channel filters (a later record of an identifier replaces an earlier one; a record of an
    identifier the bundle does not list is skipped). A compensation whose filters hold a value no
    measured filter can have (FilterValueCheck) is left out, with a content load message.

    True when the header is right and every record is well formed. When either file is missing
    the library is not changed. Otherwise every failure leaves the library without compensations:
    a bundle that does not parse or lists none, a binary file that cannot be opened, a wrong header
    (reported as "Invalid file header!" on the standard error stream), a file that ends inside the
    header words, and a malformed record (a channel count other than 1, a wrong marker, a length
    that runs past the end of the file, a record cut short). A declared length is checked against
    the bytes left in the file before anything is allocated for it. */
bool loadCompensationsBin (const juce::File& binFile, const juce::File& bundleFile, OrbisonicDCLoader& library);

/** Why a compensation that the bundle lists would be refused for its filters' values, in words
    for the user ("the filter of compensation 3 (Name) holds a value that no measured response can
    have"); empty when none would, and for a binary file that does not read as a whole (which is
    not looked into here). */
juce::String findRefusedCompensationFilter (const juce::File& binFile, const HeadphoneCompensationBundleDescription& bundle);

/** How reading a bundle into a map ended. */
enum class CompensationsBinRead
{
    filesMissing,   ///< either file is missing: the map is untouched
    failed,         ///< the bundle or the binary file is broken: the map is empty
    complete,       ///< the map holds the bundle's compensations
    stopped         ///< shouldStop answered true between records: the map is empty
};

/** For tests: a callable that every read of a bundle calls on its own thread with the binary
    file, once both files were found and before either is read, so that a test can hold a reader
    there. Empty by default; set it only while no bundle is being read. */
void setCompensationsBinReadHook (std::function<void (const juce::File& binFile)> hook);

/** Reads the bundle as loadCompensationsBin does, into `result` instead of the library, so that
    a caller can build the next compensations off to the side. shouldStop, when given, is asked
    before each record. A compensation refused for its values is left out of a complete read. */
CompensationsBinRead readCompensationsBin (const juce::File& binFile, const juce::File& bundleFile,
                                           std::map<juce::int64, LoadedHeadphoneCompensation>& result,
                                           const std::function<bool()>& shouldStop = nullptr);
