#pragma once

#include "core/ChangeStampFile.h"
#include "core/ContentDescriptionVariant.h"
#include "platform/BackgroundFileWriter.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

/** The favourite rooms (dcSpace) and headphone emulations (dcHeadphones): identifier -> the name
    stored with it, one file a kind, which every instance and host shares. A change reads the file
    again under its shared lock (SharedFileLock), adds or removes its one favourite and writes the
    file back, so that what the others changed meanwhile is kept. Any thread; no caller waits for
    another process: while another process holds a file's lock, or when the write fails (a full
    disk, a folder in the file's place), a change is kept and written by a thread of the kind's
    own (BackgroundFileWriter), which tries it again until it is written (a write that fails is
    logged once until one succeeds). Of two changes of one favourite, in any instances or hosts,
    the later one stands, whichever is written first: each write records beside the file when its
    favourites were changed (ChangeStampFile), and a change kept here gives way to a later one. */
class FavouritesStore
{
public:
    using Favourites = std::map<juce::int64, juce::String>;

    FavouritesStore();

    /** A change still waiting for its file's lock, or for a write that failed, gets one more try
        that does not wait for the lock; when that fails too, the log names the favourites that
        were not saved. */
    ~FavouritesStore();

    /** Replaces the kind's favourites with those of its file and returns them; a change made here
        that could not be written yet still applies. A missing or broken file, or one whose root
        is not "Favourites", holds none. */
    Favourites load (eDCType kind);

    /** Writes the kind's favourites as held here to its file, replacing what it holds, under the
        file's shared lock taken at one short try (none while a change waits for it; the old file
        stays whole when writing fails). True when written. */
    bool save (eDCType kind);

    /** Adds a favourite (an entry that is there keeps its name) or removes one, in the kind's file
        as the other instances left it (see the class). The file's lock gets one short try (none
        while an earlier change waits for it): a change that cannot be locked, or whose write
        fails, is kept here and written by the kind's writer once it can be (or with the next
        change that can). Returns the kind's favourites as held now. */
    Favourites set (eDCType kind, juce::int64 id, bool on, const juce::String& name);

    bool contains (eDCType kind, juce::int64 id) const;

    //==============================================================================================
    /** The favourites file's text: a "Favourites" root with one child "fav<n>" per entry in
        identifier order, each with the attributes "ID" and "Name", in the framework's default XML
        text format. */
    static juce::String toXml (const Favourites& favourites);

    /** The favourites of a parsed favourites file; none when it did not parse or its root is not
        "Favourites". Of several children with one identifier the first wins; a child without "ID"
        counts as identifier -1. */
    static Favourites fromXml (const juce::XmlElement* root);

private:
    /** A change made here and not written yet: the name added, or nothing for a removal, when it
        was made, and the favourite as the file held it then and when it was last read. */
    struct Change
    {
        std::optional<juce::String> name;
        juce::int64 madeAt = 0;
        std::optional<juce::String> base, inFile;
    };

    /** The favourites of a kind, and its changes made here that are not written yet. */
    struct Kind
    {
        Favourites favourites;
        std::map<juce::int64, Change> unsaved;
        std::map<juce::int64, juce::int64> seenAt;      // the latest change of a favourite known here
        std::unique_ptr<ChangeStampFile> changeStamps;  // as last read (made at the first read)
        // The file's bytes as last read or written here (when known), and whether they held a
        // favourites file: the same bytes again are not parsed again (favourites then holds them,
        // with the unsaved changes applied).
        juce::MemoryBlock fileBytes, readBuffer;
        bool fileBytesKnown = false;
        bool fileReadable = false;
        bool changeStampsHoldFile = false;  // changeStamps were given the favourites of fileBytes
        bool changeStampsLocked = false;    // changeStamps were read under the file's lock, for its write
        bool writeFailureLogged = false;    // the log has said that writing the file fails
    };

    Kind& kindOf (eDCType kind);
    const Kind& kindOf (eDCType kind) const;
    BackgroundFileWriter& writerOf (eDCType kind);

    /** Reads the kind's file and its record of changes, into its favourites with the unsaved
        changes applied, and notes how the file held each favourite changed here. Under lock. With
        `underFileLock` (the caller holds the file's shared lock), an unsaved change that a later one
        written elsewhere replaced gives way to it (and is logged), and one that a later change to
        the same value followed is dropped; true when one gave way. The record is read only where
        it is asked: under the file's lock, `forChange` (a change is about to be made), or while
        changes wait. */
    bool readLocked (eDCType kind, bool underFileLock = false, bool forChange = false);
    /** Writes the kind's favourites (and, after readLocked under the file's lock, the record of
        changes); forgets the unsaved changes once written, else logs the failure once until a
        write succeeds. Under lock, and under the file's shared lock. */
    bool writeLocked (eDCType kind);
    /** Logs that writing the kind's file fails, once until a write succeeds, and gives the reason
        to the kind's writer for the closing line. Under lock. */
    void noteWriteFailureLocked (eDCType kind, const juce::String& reason);

    /** The writer's try: under the file's lock (waited for as given), reads the kind's file again
        and writes it with the unsaved changes. */
    BackgroundFileWriter::Outcome writePending (eDCType kind, double timeoutMs, const std::function<bool()>& shouldStop);

    /** Closes the kind's writer and names in the log what it could not write. */
    void close (eDCType kind);

    Kind spaces, headphones;     // under lock
    mutable std::mutex lock;

    // Last: their threads are gone before anything they write.
    BackgroundFileWriter spacesWriter, headphonesWriter;

    JUCE_DECLARE_NON_COPYABLE (FavouritesStore)
};
