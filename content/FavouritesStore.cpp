#include "content/FavouritesStore.h"

#include "content/ContentFolders.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "core/DecimalText.h"
#include "core/XmlText.h"
#include "platform/SharedFileLock.h"

namespace
{
    juce::String describeFile (eDCType kind)
    {
        return "The favourites file " + getFavouritesFile (kind).getFullPathName();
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

        for (const auto& [id, name] : kindOf (kind).unsaved)
            (name.has_value() ? added : removed).add (juce::String (id) + (name.has_value() && name->isNotEmpty() ? " (" + *name + ")" : juce::String()));
    }

    if (added.isEmpty() && removed.isEmpty())
        return;

    juce::String what;
    if (! added.isEmpty())
        what << "added " << added.joinIntoString (", ");
    if (! removed.isEmpty())
        what << (what.isEmpty() ? "" : "; ") << "removed " << removed.joinIntoString (", ");

    juce::Logger::writeToLog (describeFile (kind)
                              + (writerOf (kind).lastTryFailedToWrite() ? " could not be written" : " was still locked by another process")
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
    return sharedLock->isLocked() && writeLocked (kind);
}

FavouritesStore::Favourites FavouritesStore::set (eDCType kind, juce::int64 id, bool on, const juce::String& name)
{
    // Every instance and host keeps its favourites in this file: under its lock, what the others
    // wrote is read first and only this change is applied to it. The caller may be one the user
    // waits on: the lock gets one short try, and while an earlier change waits for it (or after
    // a try that failed) a try that does not wait at all.
    auto& writer = writerOf (kind);
    const auto sharedLock = writer.lockForOwner (getFavouritesFile (kind));
    const bool locked = sharedLock->isLocked();
    const std::lock_guard<std::mutex> guard (lock);
    auto& favourites = kindOf (kind).favourites;
    auto& unsaved = kindOf (kind).unsaved;

    if (locked)
        readLocked (kind);

    if (on)
        unsaved[id] = favourites.try_emplace (id, name).first->second;   // an entry that is there keeps its name
    else
    {
        favourites.erase (id);
        unsaved[id] = std::nullopt;
    }

    // A change not written, for want of the lock or because the write failed, waits for the
    // kind's writer, which tries it again until it lands.
    if (! locked)
        writer.handOver (BackgroundFileWriter::Outcome::notWritten);
    else if (! writeLocked (kind))
        writer.handOver (BackgroundFileWriter::Outcome::writeFailed);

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

    const SharedFileLock sharedLock (getFavouritesFile (kind), timeoutMs, shouldStop);

    if (! sharedLock.isLocked())
        return Outcome::notWritten;

    // A write that fails keeps the changes for the next try.
    const std::lock_guard<std::mutex> guard (lock);
    readLocked (kind);
    return writeLocked (kind) ? Outcome::written : Outcome::writeFailed;
}

bool FavouritesStore::contains (eDCType kind, juce::int64 id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return kindOf (kind).favourites.count (id) != 0;
}

void FavouritesStore::readLocked (eDCType kind)
{
    const auto file = getFavouritesFile (kind);
    auto& favourites = kindOf (kind).favourites;

    // A file that is refused (too large, too deep, not plain XML) gives no favourites and stays
    // on disk until the next save replaces it.
    favourites = file.existsAsFile() ? fromXml (XmlText::parseFile (file).get()) : Favourites();

    for (const auto& [id, name] : kindOf (kind).unsaved)
    {
        if (name.has_value())
            favourites.try_emplace (id, *name);
        else
            favourites.erase (id);
    }
}

bool FavouritesStore::writeLocked (eDCType kind)
{
    const auto file = getFavouritesFile (kind);
    const auto folder = file.getParentDirectory();
    auto& state = kindOf (kind);
    juce::String failure;

    if (! folder.isDirectory())
        failure = folder.createDirectory().getErrorMessage();

    if (failure.isEmpty())
    {
        const auto text = toXml (state.favourites).toStdString();

        if (const auto written = AtomicFileWriter::write (file, text.data(), text.size()); ! written.wasWritten())
            failure = written.systemError.isNotEmpty() ? written.systemError : juce::String ("it cannot be replaced");
    }

    // Said when writing starts to fail, not again at every change while it goes on failing.
    if (failure.isNotEmpty() && ! std::exchange (state.writeFailureLogged, true))
        juce::Logger::writeToLog (describeFile (kind) + " could not be written (" + failure
                                  + "): the changes are kept in memory and tried again.");

    if (failure.isNotEmpty())
        return false;

    state.writeFailureLogged = false;
    state.unsaved.clear();
    return true;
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
