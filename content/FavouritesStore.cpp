#include "content/FavouritesStore.h"

#include "content/ContentFolders.h"
#include "core/AtomicFileWriter.h"
#include "core/Constants.h"
#include "core/DecimalText.h"
#include "core/XmlText.h"

FavouritesStore::Favourites FavouritesStore::load (eDCType kind)
{
    const auto file = getFavouritesFile (kind);
    Favourites favourites;

    // A file that is refused (too large, too deep, not plain XML) gives no favourites and stays
    // on disk until the next save replaces it.
    if (file.existsAsFile())
        favourites = fromXml (XmlText::parseFile (file).get());

    const std::lock_guard<std::mutex> guard (lock);
    favouritesOf (kind) = favourites;
    return favourites;
}

bool FavouritesStore::save (eDCType kind) const
{
    const std::lock_guard<std::mutex> guard (lock);

    const auto file = getFavouritesFile (kind);
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto text = toXml (favouritesOf (kind)).toStdString();
    return AtomicFileWriter::write (file, text.data(), text.size()).wasWritten();
}

void FavouritesStore::set (eDCType kind, juce::int64 id, bool on, const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (lock);
    auto& favourites = favouritesOf (kind);

    if (on)
        favourites.try_emplace (id, name);   // an entry that is there keeps its name
    else
        favourites.erase (id);
}

bool FavouritesStore::contains (eDCType kind, juce::int64 id) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return favouritesOf (kind).count (id) != 0;
}

FavouritesStore::Favourites& FavouritesStore::favouritesOf (eDCType kind)
{
    return kind == dcHeadphones ? headphoneFavourites : spaceFavourites;
}

const FavouritesStore::Favourites& FavouritesStore::favouritesOf (eDCType kind) const
{
    return kind == dcHeadphones ? headphoneFavourites : spaceFavourites;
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
