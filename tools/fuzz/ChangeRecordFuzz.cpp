// The record of changes beside a favourites file ("Favourites/.Spaces.xml.changes"): the input is
// the record, read with the favourites file by the favourites store, which then judges a change
// kept while another lock held the file against it and writes both back.
#include "content/ContentFolders.h"
#include "content/FavouritesStore.h"
#include "core/ChangeStampFile.h"
#include "tools/fuzz/FuzzScratch.h"

#include <string>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = getFavouritesFile (dcSpace);
    static const std::string favouritesText = "<Favourites><fav0 ID=\"7\" Name=\"Seven\"/><fav1 ID=\"40\" Name=\"Forty\"/></Favourites>";
    FuzzScratch::write (file, reinterpret_cast<const uint8_t*> (favouritesText.data()), favouritesText.size());
    FuzzScratch::write (ChangeStampFile::getFileFor (file), data, size);

    FavouritesStore favourites;
    favourites.load (dcSpace);
    favourites.set (dcSpace, 40, false, {});
    favourites.set (dcSpace, 8, true, "Eight");
    return 0;
}
