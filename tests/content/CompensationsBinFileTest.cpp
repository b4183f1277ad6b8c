/*
 * Tests loadCompensationsBin, which reads a compensations binary file together with a bundle JSON
 * listing identifiers, and fills an OrbisonicDCLoader library. CompensationsFolder writes the
 * bundle into a fresh temporary folder, and each test writes the binary file there. Most tests
 * first store an earlier compensation with ID 99, so the checks show whether a load replaced,
 * emptied or left the library. A successful load keeps only the listed records. A malformed
 * binary, an unusable bundle or a special file empties the library. A missing file leaves it
 * unchanged.
 */
#include "ContentTestSupport.h"

#include "content/CompensationsBinFile.h"
#include "core/ContentLoadMessages.h"
#include "tools/fixtures/CompensationsBinWriter.h"
#include "tools/fixtures/ContentTreeWriter.h"
#include "tools/fixtures/ImpossibleFilters.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using fixtures::CompensationsBinWriter;
using fixtures::ContentTreeWriter;
using ContentTestSupport::toPath;
using Fault = CompensationsBinWriter::Fault;

namespace
{
    /** A compensations folder with a bundle listing the identifiers and a binary file. */
    class CompensationsFolder
    {
    public:
        // Id n is listed with version 10 + n, name "Pro n" and brand "Brand n"; for id 5, Version
        // reads back as 15.
        explicit CompensationsFolder (const std::vector<juce::int64>& listed)
        {
            ContentTreeWriter::Bundle bundle;
            for (const auto id : listed)
                bundle.compensations.push_back ({ id, 10 + id, "Pro " + std::to_string (id), "Brand " + std::to_string (id), "c" });
            ContentTreeWriter::writeCompensationsBundle (toPath (folder), bundle);
        }

        void write (const CompensationsBinWriter::File& file) const   { CompensationsBinWriter::writeFile (toPath (binFile), file); }

        bool load (OrbisonicDCLoader& library) const                   { return loadCompensationsBin (binFile, bundleFile, library); }

        // folder is declared first, so it is initialised before binFile and bundleFile, which
        // depend on it. The constructor body runs after all three.
        const juce::File folder { TestEnvironment::makeTemporaryFolder ("compensations") };
        const juce::File binFile { folder.getChildFile ("compensations.bin") };
        const juce::File bundleFile { folder.getChildFile ("CompensationsBundle.json") };
    };

    /** Puts a compensation into the library, as an earlier load would have. */
    void storeEarlierCompensation (OrbisonicDCLoader& library, juce::int64 id = 99)
    {
        // The default id 99 is never listed by a test, so if it is still there after a load, the
        // load left the library untouched.
        LoadedHeadphoneCompensation earlier;
        earlier.description.ID = id;
        earlier.description.Name = "Earlier";
        OrbisonicDCLoaderTestAccess::storeCompensation (library, std::move (earlier));
    }

    std::vector<juce::int64> idsOf (const OrbisonicDCLoader& library)
    {
        std::vector<juce::int64> ids;
        const auto snapshot = library.getCompensations();
        for (const auto& [id, item] : *snapshot)
            ids.push_back (id);
        return ids;
    }

    // Each sample must equal sampleValue(id, rateIndex, i), where rateIndex is 0 for the 44100 Hz
    // filter and 1 for the 48000 Hz one.
    void expectFilter (const std::shared_ptr<const juce::AudioBuffer<float>>& filter, uint32_t id, int rateIndex, int length)
    {
        ASSERT_NE (filter, nullptr);
        ASSERT_EQ (filter->getNumChannels(), 1);
        ASSERT_EQ (filter->getNumSamples(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (filter->getSample (0, i), CompensationsBinWriter::sampleValue (id, rateIndex, (size_t) i)) << i;
    }
}

//==================================================================================================
TEST (CompensationsBin, RecordBecomesTheBundlesCompensationWithOneChannelFiltersOfLengthOverFour)
{
    const CompensationsFolder folder ({ 5 });
    folder.write (CompensationsBinWriter::makeFile ({ 5 }, 1000, 1088));   // L1 = 4000, L2 = 4352

    OrbisonicDCLoader library (nullptr);
    // The earlier compensation 99 must be gone after a successful load.
    storeEarlierCompensation (library);
    ASSERT_TRUE (folder.load (library));

    EXPECT_EQ (idsOf (library), std::vector<juce::int64> { 5 });
    const auto compensation = library.findCompensation (5);
    ASSERT_NE (compensation, nullptr);
    EXPECT_EQ (compensation->description.ID, 5);
    EXPECT_EQ (compensation->description.Name, juce::String ("Pro 5"));
    EXPECT_EQ (compensation->description.Brand, juce::String ("Brand 5"));
    // Version 15 is 10 + 5 from the bundle. folderPath stays empty because the data comes from the
    // binary file, not from a folder.
    EXPECT_EQ (compensation->description.Version, 15);
    EXPECT_TRUE (compensation->description.folderPath.isEmpty());
    expectFilter (compensation->filter44100, 5, 0, 1000);
    expectFilter (compensation->filter48000, 5, 1, 1088);
    // A loaded compensation is registered with the content type dcHeadphoneCompensation.
    EXPECT_EQ (library.getContentType (5), dcHeadphoneCompensation);
}

TEST (CompensationsBin, WellFormedFilesLoadWhatTheBundleLists)
{
    struct Case
    {
        const char* what;
        std::vector<juce::int64> listed;
        CompensationsBinWriter::File file;
        std::vector<juce::int64> expected;
    };

    // Id 5 appears twice; the second record has lengths 30 and 31, and the check at the end shows
    // that its filters are the ones kept.
    auto twoRecordsOfFive = CompensationsBinWriter::makeFile ({ 5 }, 8, 9);
    twoRecordsOfFive.records.push_back (CompensationsBinWriter::makeRecord (5, 30, 31));

    // Zero-length blocks still load.
    auto emptyBlocks = CompensationsBinWriter::makeFile ({ 5 }, 0, 0);

    const Case cases[] {
        { "record count 0", { 5 }, CompensationsBinWriter::makeFile ({}), {} },
        { "a record the bundle does not list is skipped", { 5 }, CompensationsBinWriter::makeFile ({ 5, 7 }), { 5 } },
        { "records in any order", { 3, 5, 7 }, CompensationsBinWriter::makeFile ({ 7, 3 }), { 3, 7 } },
        { "the later record of an identifier wins", { 5 }, twoRecordsOfFive, { 5 } },
        { "empty blocks", { 5 }, emptyBlocks, { 5 } },
    };

    for (const auto& c : cases)
    {
        const CompensationsFolder folder (c.listed);
        folder.write (c.file);

        OrbisonicDCLoader library (nullptr);
        storeEarlierCompensation (library);
        // Every case loads successfully and removes 99, even a record count of 0, which leaves the
        // library empty.
        EXPECT_TRUE (folder.load (library)) << c.what;
        EXPECT_EQ (idsOf (library), c.expected) << c.what;
    }

    const CompensationsFolder folder ({ 5 });
    folder.write (twoRecordsOfFive);
    OrbisonicDCLoader library (nullptr);
    ASSERT_TRUE (folder.load (library));
    expectFilter (library.findCompensation (5)->filter44100, 5, 0, 30);
    expectFilter (library.findCompensation (5)->filter48000, 5, 1, 31);
}

TEST (CompensationsBin, ACompensationWhoseFilterNoMeasuredResponseCanHaveIsLeftOutWithAMessage)
{
    struct Case
    {
        std::string what;
        std::vector<uint8_t> bytes;
    };

    std::vector<Case> cases;

    for (const auto& value : fixtures::ImpossibleFilters::impossibleValues())
        cases.push_back ({ value.name, fixtures::ImpossibleFilters::compensationsBin ({ 3, 5 }, 3, value.sample) });

    // One bit of the first sample's exponent flipped (the top bit below the sign, in its last byte).
    auto flipped = CompensationsBinWriter::write (CompensationsBinWriter::makeFile ({ 3, 5 }));
    flipped.at (83) ^= 0x40;
    cases.push_back ({ "an exponent bit flipped", flipped });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const CompensationsFolder folder ({ 3, 5 });
        ContentTreeWriter::writeBytes (toPath (folder.binFile), c.bytes);

        OrbisonicDCLoader library (nullptr);
        // Messages are collected across loads, so they are cleared first and getAll holds only
        // this load's message.
        ContentLoadMessages::clear();
        // The load still succeeds. Only compensation 3 is left out, with one message naming the
        // file, the id and the name.
        EXPECT_TRUE (folder.load (library));
        EXPECT_EQ (idsOf (library), std::vector<juce::int64> { 5 });
        EXPECT_EQ (ContentLoadMessages::getAll(),
                   juce::StringArray ("Refused in " + folder.binFile.getFullPathName()
                                      + ": the filter of compensation 3 (Pro 3) holds a value that no measured response can have"));
    }
}

//==================================================================================================
TEST (CompensationsBin, MalformedFilesLeaveTheLibraryWithoutCompensations)
{
    struct Case
    {
        const char* what;
        Fault fault;
        size_t record;
        bool headerMessage;
    };

    // record chooses which record gets the fault. Only the magic faults print a header message.
    const Case cases[] {
        { "wrong magic", Fault::wrongMagic, 0, true },
        { "magic with a capital C", Fault::capitalMagic, 0, true },
        { "file ends inside the header words", Fault::truncatedHeader, 0, false },
        { "first block of the third record with 2 channels", Fault::channelCount2, 2, false },
        { "second block of the first record with 2 channels", Fault::secondChannelCount2, 0, false },
        { "block length 6, not a multiple of 4", Fault::oddLength, 1, false },
        { "wrong marker after the first block", Fault::wrongMarker, 2, false },
        { "wrong end marker", Fault::wrongEndMarker, 0, false },
        { "count larger than the records", Fault::countTooLarge, 0, false },
        { "huge declared length", Fault::hugeDeclaredLength, 2, false },
        { "record cut short", Fault::truncatedRecord, 2, false },
    };

    for (const auto& c : cases)
    {
        const CompensationsFolder folder ({ 1, 2, 3 });
        folder.write (CompensationsBinWriter::withFault (CompensationsBinWriter::makeFile ({ 1, 2, 3 }), c.fault, c.record));

        OrbisonicDCLoader library (nullptr);
        storeEarlierCompensation (library);

        // stderr is captured to check that only the magic faults print "Invalid file header!" and
        // every other fault fails silently.
        testing::internal::CaptureStderr();
        const auto loaded = folder.load (library);
        const auto errors = testing::internal::GetCapturedStderr();

        EXPECT_FALSE (loaded) << c.what;
        // A fault in the third record still empties the library, so records read before the fault
        // are not kept.
        EXPECT_TRUE (idsOf (library).empty()) << c.what;
        EXPECT_EQ (errors, c.headerMessage ? "Invalid file header!\n" : "") << c.what;
    }
}

TEST (CompensationsBin, MissingFilesChangeNothingAndAnEmptyBundleEmptiesTheLibrary)
{
    const CompensationsFolder complete ({ 5 });
    complete.write (CompensationsBinWriter::makeFile ({ 5 }));

    const auto missing = complete.folder.getChildFile ("missing.bin");
    // The pairs are a missing binary file, a missing bundle, a default juce::File, and the folder
    // itself passed as the binary file.
    const std::pair<juce::File, juce::File> missingPairs[] {
        { missing, complete.bundleFile },
        { complete.binFile, complete.folder.getChildFile ("Missing.json") },
        { juce::File(), complete.bundleFile },
        { complete.folder, complete.bundleFile },
    };

    for (const auto& [bin, bundle] : missingPairs)
    {
        OrbisonicDCLoader library (nullptr);
        storeEarlierCompensation (library);
        EXPECT_FALSE (loadCompensationsBin (bin, bundle, library)) << bin.getFullPathName() << " " << bundle.getFullPathName();
        // Each returns false and keeps 99.
        EXPECT_EQ (idsOf (library), std::vector<juce::int64> { 99 });
    }

    // An empty compensations list, text that is not JSON, and empty text each return false and
    // empty the library, unlike a missing file.
    for (const auto* bundleText : { "{ \"ID\": 1, \"compensations\": [] }", "not json", "" })
    {
        ASSERT_TRUE (complete.bundleFile.replaceWithText (bundleText));

        OrbisonicDCLoader library (nullptr);
        storeEarlierCompensation (library);
        EXPECT_FALSE (complete.load (library)) << bundleText;
        EXPECT_TRUE (idsOf (library).empty()) << bundleText;
    }
}

TEST (CompensationsBin, SpecialFilesAreRefusedWithoutBlocking)
{
    // A FIFO would hold the reader until a writer came, /dev/zero would feed it for ever.
    for (const auto fifo : { true, false })
    {
        SCOPED_TRACE (fifo ? "FIFO" : "link to /dev/zero");
        const CompensationsFolder folder ({ 5 });

        // Mode 0600 creates the FIFO as owner-only read and write.
        if (fifo)
            ASSERT_EQ (::mkfifo (folder.binFile.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder.binFile, true));

        OrbisonicDCLoader library (nullptr);
        storeEarlierCompensation (library);
        // The load has to return false, not hang, and it empties the library.
        EXPECT_FALSE (folder.load (library));
        EXPECT_TRUE (idsOf (library).empty());
    }
}
