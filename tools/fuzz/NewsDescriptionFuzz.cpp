// The news item: the input is the "News.json" of the user's news folder (beside its image), read
// by the content library (loadNewsFolder).
#include "content/ContentFolders.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fuzz/ItemFolderFuzz.h"

namespace
{
    std::unique_ptr<ItemFolderFuzz> fuzz;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzScratch::checkIsolation();
    const auto folder = getUserContentFolder (dcNews).getFullPathName().toStdString();
    fixtures::ContentTreeWriter::writeNews (folder, {});
    fuzz = std::make_unique<ItemFolderFuzz> (folder, "News.json", [] (OrbisonicDCLoader& library, const juce::File&)
    {
        library.loadNewsFolder();
        library.getNews();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    return fuzz->run (data, size);
}
