#include "content/FavouritesStore.h"

#include "content/ContentFolders.h"
#include "core/AtomicFileWriter.h"
#include "core/BoundedFileReader.h"
#include "core/Constants.h"
#include "core/DecimalText.h"
#include "core/XmlText.h"
#include "platform/SharedFileLock.h"

#include <string>

namespace
{
    juce::String describeFile (eDCType kind)
    {
        return "The favourites file " + getFavouritesFile (kind).getFullPathName();
    }

    /** A favourite's name (nothing: not a favourite) as the record of changes holds it. */
    ChangeStampFile::Value textOf (const std::optional<juce::String>& name)
    {
        return name.has_value() ? ChangeStampFile::Value (name->toStdString()) : std::nullopt;
    }
}

FavouritesStore::FavouritesStore()
    : spacesWriter (describeFile (dcSpace), [this] (double timeoutMs, const std::function<bool()>& shouldStop)
                    { return writePending (dcSpace, timeoutMs, shouldStop); }),
      headphonesWriter (describeFile (dcHeadphones), [this] (double timeoutMs, const std::function<bool()>& shouldStop)
                        { return writePending (dcHeadphones, timeoutMs, shouldStop); })
{
}

FavouritesStore::~FavouritesStore()
{
    close (dcSpace);
    close (dcHeadphones);
}

void FavouritesStore::close (eDCType kind)
{
    if (writerOf (kind).close())
        return;

    juce::StringArray added, removed;

    {
        const std::lock_guard<std::mutex> guard (lock);

        for (const auto& [id, change] : kindOf (kind).unsaved)
        {
            // One that the file holds already (only its record could not be written) is in it.
            if (change.inFile == change.name)
                continue;

            const auto& name = change.name;
            (name.has_value() ? added : removed).add (juce::String (id) + (name.has_value() && name->isNotEmpty() ? " (" + *name + ")" : juce::String()));
        }
    }

    if (added.isEmpty() && removed.isEmpty())
        return;

    juce::String what;
    if (! added.isEmpty())
        what << "added " << added.joinIntoString (", ");
    if (! removed.isEmpty())
        what << (what.isEmpty() ? "" : "; ") << "removed " << removed.joinIntoString (", ");

    juce::Logger::writeToLog (describeFile (kind)
                              + (writerOf (kind).lastTryFailedToWrite() ? " could not be written (" + writerOf (kind).getLastWriteFailure() + ")"
                                                                        : juce::String (" was still locked by another process"))
                              + " when the plug-in closed: these favourites were not saved: " + what + ".");
}

FavouritesStore::Favourites FavouritesStore::load (eDCType kind)
{
    const std::lock_guard<std::mutex> guard (lock);
    readLocked (kind);
    return kindOf (kind).favourites;
}

bool FavouritesStore::save (eDCType kind)
{
    const auto sharedLock = writerOf (kind).lockForOwner (getFavouritesFile (kind));
    const std::lock_guard<std::mutex> guard (lock);

    // Written as held here, without reading the file or its record first.
    kindOf (kind).changeStampsLocked = false;
    return sharedLock->isLocked() && writeLocked (kind);
}

FavouritesStore::Favourites FavouritesStore::set (eDCType kind, juce::int64 id, bool on, const juce::String& name)
{
    // Every instance and host keeps its favourites in this file: under its lock, what the others
    // wrote is read first and only this change is applied to it. The caller may be one the user
    // waits on: the lock gets one short try, and while an earlier change waits for it (or after
    // a try that failed) a try that does not wait at all.
    auto& writer = writerOf (kind);
    const auto file = getFavouritesFile (kind);
    const auto sharedLock = writer.lockForOwner (file);
    const bool locked = sharedLock->isLocked();
    const std::lock_guard<std::mutex> guard (lock);
    auto& state = kindOf (kind);
    auto& favourites = state.favourites;

    // The file as it is now, under its lock where it was had: the change is made over the
    // favourite as the file holds it.
    readLocked (kind, locked, true);

    // Made now, after every change of this favourite seen here or in the file's record.
    const auto key = std::to_string (id);
    auto& seen = state.seenAt[id];
    seen = ChangeStampFile::stampAfter (file, key, juce::jmax (seen, state.changeStamps->changedAt (key)));

    const auto held = favourites.find (id);
    const auto pending = state.unsaved.find (id);
    const auto inFile = pending != state.unsaved.end() ? pending->second.inFile
                      : held != favourites.end() ? std::optional<juce::String> (held->second) : std::nullopt;

    if (on)
        state.unsaved[id] = { favourites.try_emplace (id, name).first->second, seen, inFile, inFile };   // an entry that is there keeps its name
    else
    {
        favourites.erase (id);
        state.unsaved[id] = { std::nullopt, seen, inFile, inFile };
    }

    // A change not written, for want of the lock or because the write failed, waits for the
    // kind's writer, which tries it again until it lands. A lock that cannot be made at all (a
    // read-only file system) is no other process's doing: it fails like a write, with its reason.
    if (locked)
    {
        if (! writeLocked (kind))
            writer.handOver (BackgroundFileWriter::Outcome::writeFailed);
    }
    else if (const auto failure = sharedLock->getFailure(); failure.isNotEmpty())
    {
        noteWriteFailureLocked (kind, failure);
        writer.handOver (BackgroundFileWriter::Outcome::writeFailed);
    }
    else
        writer.handOver (BackgroundFileWriter::Outcome::notWritten);

    return favourites;
}

BackgroundFileWriter::Outcome FavouritesStore::writePending (eDCType kind, double timeoutMs, const std::function<bool()>& shouldStop)
{
    using Outcome = BackgroundFileWriter::Outcome;

    {
        // A change made since, which found the lock free, wrote what waited.
        const std::lock_guard<std::mutex> guard (lock);
        if (kindOf (kind).unsaved.empty())
            return Outcome::written;
    }

    const auto file = getFavouritesFile (kind);
    const SharedFileLock sharedLock (file, timeoutMs, shouldStop);

    if (! sharedLock.isLocked())
    {
        const auto failure = sharedLock.getFailure();

        if (failure.isEmpty())
            return Outcome::notWritten;

        const std::lock_guard<std::mutex> guard (lock);
        noteWriteFailureLocked (kind, failure);
        return Outcome::writeFailed;
    }

    // A write that fails keeps the changes for the next try; changes that all gave way to later
    // ones leave nothing to write.
    const std::lock_guard<std::mutex> guard (lock);

    if (const bool gaveWay = readLocked (kind, true); kindOf (kind).unsaved.empty())
        return gaveWay ? Outcome::gaveWay : Outcome::written;

    return writeLocked (kind) ? Outcome::written : Outcome::writeFailed;
}

bool FavouritesStore::contains (eDCType kind, juce::int64 id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return kindOf (kind).favourites.count (id) != 0;
}

bool FavouritesStore::readLocked (eDCType kind, bool underFileLock, bool forChange)
{
    const auto file = getFavouritesFile (kind);
    auto& state = kindOf (kind);

    if (state.changeStamps == nullptr)
        state.changeStamps = std::make_unique<ChangeStampFile> (file);

    // A file that is refused (too large, too deep, not plain XML) gives no favourites and stays
    // on disk until the next save replaces it. The bytes read or written last here are not parsed
    // again.
    auto& bytes = state.readBuffer;
    const bool present = XmlText::readFileBytes (file, bytes);
    const bool same = present && state.fileBytesKnown && BoundedFileReader::haveSameBytes (bytes, state.fileBytes);

    if (! same)
    {
        const auto xml = present ? XmlText::parseFileBytes (bytes) : std::unique_ptr<juce::XmlElement>();
        state.fileReadable = xml != nullptr && xml->getTagName() == Constants::Favourites.toString();
        state.favourites = fromXml (xml.get());
        state.changeStampsHoldFile = false;
        state.fileBytesKnown = present;
        state.fileBytes.swapWith (bytes);
    }

    // The record of changes, with the file's favourites, where something asks it: a change made
    // here, kept or about to be made, or the file's lock had (its record is then written with the
    // file). It is read every time then (its bytes, that is: the same bytes are not parsed again):
    // a change made here after it was read follows every change it names, whatever the clock says.
    if (underFileLock || forChange || ! state.unsaved.empty())
    {
        if (state.changeStampsHoldFile)
            state.changeStamps->readAgain();
        else
        {
            // The favourites as the file holds them (where they are read again, the unsaved changes
            // are not applied yet).
            ChangeStampFile::Values held;
            held.reserve (state.favourites.size());

            for (const auto& [id, name] : state.favourites)
                if (! same || state.unsaved.count (id) == 0)
                    held.emplace_back (std::to_string (id), name.toStdString());

            if (same)
                for (const auto& [id, change] : state.unsaved)
                    if (change.inFile.has_value())
                        held.emplace_back (std::to_string (id), change.inFile->toStdString());

            state.changeStamps->read (std::move (held));
            state.changeStampsHoldFile = true;
        }
    }

    state.changeStampsLocked = underFileLock;

    // A missing file holds no favourites; one that cannot be read says nothing of what it holds.
    const bool readable = state.fileReadable;
    const bool known = readable || ! file.exists();
    juce::StringArray gaveWay;

    for (auto change = state.unsaved.begin(); change != state.unsaved.end();)
    {
        const auto id = change->first;
        const auto key = std::to_string (id);
        auto& seen = state.seenAt[id];
        seen = juce::jmax (seen, state.changeStamps->changedAt (key));

        // (Bytes read before hold what the change found there then.)
        if (const auto found = state.favourites.find (id); known && ! same)
            change->second.inFile = found != state.favourites.end() ? std::optional<juce::String> (found->second) : std::nullopt;

        // Of two changes of a favourite the later one stands, whichever is written first: a change
        // kept here that another instance or host followed with its own gives way to that one, and
        // one that a later change to the same value followed has nothing left to write. A file
        // that cannot be read says nothing against a change.
        const auto verdict = underFileLock && readable
                                 ? state.changeStamps->judge (key, change->second.madeAt, textOf (change->second.name), textOf (change->second.base))
                                 : ChangeStampFile::KeptChange::stands;

        if (verdict == ChangeStampFile::KeptChange::gaveWay)
            gaveWay.add ((change->second.name.has_value() ? "adding " : "removing ") + juce::String (id));

        if (verdict == ChangeStampFile::KeptChange::stands)
        {
            ++change;
            continue;
        }

        // The favourites held here take the file's again.
        if (same)
        {
            if (change->second.inFile.has_value())
                state.favourites.insert_or_assign (id, *change->second.inFile);
            else
                state.favourites.erase (id);
        }

        change = state.unsaved.erase (change);
    }

    if (! same)
    {
        for (const auto& [id, change] : state.unsaved)
        {
            if (change.name.has_value())
                state.favourites.try_emplace (id, *change.name);
            else
                state.favourites.erase (id);
        }
    }

    if (gaveWay.isEmpty())
        return false;

    juce::Logger::writeToLog (describeFile (kind) + ": " + gaveWay.joinIntoString (", ")
                              + " kept here gave way to later changes made in another instance or host.");
    writerOf (kind).noteGaveWay();
    return true;
}

bool FavouritesStore::writeLocked (eDCType kind)
{
    const auto file = getFavouritesFile (kind);
    const auto folder = file.getParentDirectory();
    auto& state = kindOf (kind);
    juce::String failure;

    if (! folder.isDirectory())
        failure = folder.createDirectory().getErrorMessage();

    // First, beside the file, when the changes about to be written were made (a favourite that the
    // record did not vouch for counts as changed when the file was written, as after save). Written
    // first, so that a process ending before the file follows leaves a record ahead of the file,
    // never one behind it. A record that cannot be written now (a full disk) fails the write before
    // the file changes: the changes are tried again, with their record. One that can never be
    // written (a folder in its place) is left out, and said once.
    const bool withRecord = state.changeStamps != nullptr && std::exchange (state.changeStampsLocked, false);

    if (failure.isEmpty() && withRecord)
    {
        for (const auto& [id, change] : state.unsaved)
            state.changeStamps->note (std::to_string (id), change.madeAt, textOf (change.name));

        if (const auto record = state.changeStamps->write(); ! record.wasWritten() && ! record.neverWritable)
            failure = "its record of changes " + ChangeStampFile::getFileFor (file).getFullPathName() + " could not be written: " + record.reason;
    }

    if (failure.isEmpty())
    {
        const auto text = toXml (state.favourites).toStdString();

        if (const auto written = AtomicFileWriter::write (file, text.data(), text.size()); ! written.wasWritten())
            failure = written.systemError.isNotEmpty() ? written.systemError : juce::String ("it cannot be replaced");
        else if (withRecord)
        {
            // What the record was told the file holds: the next read takes both as they are.
            state.fileBytes.replaceAll (text.data(), text.size());
            state.fileBytesKnown = true;
            state.fileReadable = true;
        }
        else
        {
            state.fileBytesKnown = false;
            state.changeStampsHoldFile = false;
        }
    }

    if (failure.isNotEmpty())
    {
        // What the file holds, and what its record was told, is read again next time.
        state.fileBytesKnown = false;
        state.changeStampsHoldFile = false;
        noteWriteFailureLocked (kind, failure);
        return false;
    }

    state.writeFailureLogged = false;
    state.unsaved.clear();
    return true;
}

void FavouritesStore::noteWriteFailureLocked (eDCType kind, const juce::String& reason)
{
    // Said when writing starts to fail, not again at every change while it goes on failing.
    writerOf (kind).noteWriteFailure (reason);

    if (! std::exchange (kindOf (kind).writeFailureLogged, true))
        juce::Logger::writeToLog (describeFile (kind) + " could not be written (" + reason
                                  + "): the changes are kept in memory and tried again.");
}

FavouritesStore::Kind& FavouritesStore::kindOf (eDCType kind)
{
    return kind == dcHeadphones ? headphones : spaces;
}

const FavouritesStore::Kind& FavouritesStore::kindOf (eDCType kind) const
{
    return kind == dcHeadphones ? headphones : spaces;
}

BackgroundFileWriter& FavouritesStore::writerOf (eDCType kind)
{
    return kind == dcHeadphones ? headphonesWriter : spacesWriter;
}

//==================================================================================================
juce::String FavouritesStore::toXml (const Favourites& favourites)
{
    juce::XmlElement root (Constants::Favourites.toString());

    // Appending walks the list of children each time; putting each child in front, last entry
    // first, builds the same list in linear time.
    auto position = (int) favourites.size();

    for (auto entry = favourites.rbegin(); entry != favourites.rend(); ++entry)
    {
        auto* child = new juce::XmlElement (Constants::fav.toString() + juce::String (--position));
        child->setAttribute (Constants::ID, juce::String (entry->first));
        child->setAttribute (Constants::Name, entry->second);
        root.prependChildElement (child);
    }

    return root.toString();
}

FavouritesStore::Favourites FavouritesStore::fromXml (const juce::XmlElement* root)
{
    Favourites favourites;

    if (root == nullptr || root->getTagName() != Constants::Favourites.toString())
        return favourites;

    for (const auto* child : root->getChildIterator())
    {
        const auto id = child->hasAttribute (Constants::ID.toString())
                            ? DecimalText::parseInt64 (child->getStringAttribute (Constants::ID))
                            : (juce::int64) -1;
        favourites.try_emplace (id, child->getStringAttribute (Constants::Name));
    }

    return favourites;
}
