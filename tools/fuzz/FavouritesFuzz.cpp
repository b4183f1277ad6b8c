// The favourites files "Favourites/Spaces.xml" and "Favourites/Headphones.xml": the input is
// both files, read by the content library (loadFavourites), whose marks are then asked for and
// written back (saveFavourites).
#include "content/ContentFolders.h"
#include "content/OrbisonicDCLoader.h"
#include "tools/fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    OrbisonicDCLoader library (nullptr);

    for (const auto kind : { dcSpace, dcHeadphones })
    {
        FuzzScratch::write (getFavouritesFile (kind), data, size);
        library.loadFavourites (kind);
        library.saveFavourites (kind);
    }

    library.isSpaceFavourite (1);
    library.isHeadphonesFavourite (-1);
    return 0;
}
