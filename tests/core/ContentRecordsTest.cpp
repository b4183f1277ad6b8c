/*
 * Checks the content description records and the variant that holds any one of them. It covers the
 * values each record starts with, that the variant's index equals the dc kind constant of the
 * record it holds, and that a copy owns its own record. It also checks that moving a record takes
 * its texts and maps while its numbers remain.
 */
#include "core/ContentCategory.h"
#include "core/ContentDescriptionVariant.h"

#include <gtest/gtest.h>

TEST (ContentRecords, DefaultsAreZeroEmptyAndFalseExceptNewsWasRead)
{
    const SpaceContentDescription room;
    EXPECT_EQ (room.ID, 0);
    EXPECT_EQ (room.selectedPlaybackSystem, 0);
    EXPECT_EQ (room.ReverbLength, 0.0f);
    EXPECT_FALSE (room.isFavourite || room.isNew || room.autoDownload);
    EXPECT_TRUE (room.playbackSystems.empty() && room.Name.isEmpty() && room.folderPath.isEmpty());

    EXPECT_EQ (HeadphoneCompensationBundleDescription().compensations.size(), 0u);
    EXPECT_FALSE (BinauralProfileDescription().isDefaultProfile);
    EXPECT_TRUE (NewsDescription().WasRead);
}

TEST (ContentRecords, VariantIndexIsTheContentKind)
{
    // A default-made variant holds a null void pointer, whose index matches dcNone; the casts to
    // size_t let each dc constant be compared with index().
    EXPECT_EQ (ContentDescriptionVariant().index(), (size_t) dcNone);
    EXPECT_EQ (std::get<void*> (ContentDescriptionVariant()), nullptr);
    EXPECT_EQ (ContentDescriptionVariant (SpaceContentDescription()).index(), (size_t) dcSpace);
    EXPECT_EQ (ContentDescriptionVariant (PlaybackSystemDescription()).index(), (size_t) dcPlaybackSystem);
    EXPECT_EQ (ContentDescriptionVariant (HeadphonesContentDescription()).index(), (size_t) dcHeadphones);
    EXPECT_EQ (ContentDescriptionVariant (HeadphoneCompensationDescription()).index(), (size_t) dcHeadphoneCompensation);
    EXPECT_EQ (ContentDescriptionVariant (HeadphoneCompensationBundleDescription()).index(), (size_t) dcHeadphoneCompensationBundle);
    EXPECT_EQ (ContentDescriptionVariant (BinauralProfileDescription()).index(), (size_t) dcBinauralProfile);
    EXPECT_EQ (ContentDescriptionVariant (NewsDescription()).index(), (size_t) dcNews);
    // Asking for an alternative other than the one held throws, rather than reading the stored
    // record as another type.
    EXPECT_THROW ((void) std::get<NewsDescription> (ContentDescriptionVariant (SpaceContentDescription())), std::bad_variant_access);

    EXPECT_EQ (categoryStudios + categoryConsumer + categoryLiveVenues + categoryOther, 15);
}

TEST (ContentRecords, CopiedVariantIsIndependentOfItsSource)
{
    SpaceContentDescription room;
    room.ID = 17;
    room.Name = "Hall";
    // playbackSystems is keyed by number, so after the source's map is edited and shortened, the
    // copy's map can be checked entry by entry.
    room.playbackSystems[1] = PlaybackSystemDescription { 100, "Stereo", "Hall_stereo_png", "stereo", "/rooms/hall" };
    room.playbackSystems[2] = PlaybackSystemDescription { 200, "Surround", {}, "surround", "/rooms/hall" };

    ContentDescriptionVariant source (room);
    const ContentDescriptionVariant copy = source;

    auto& changed = std::get<SpaceContentDescription> (source);
    changed.Name = "Changed";
    changed.playbackSystems[1].Name = "Changed";
    changed.playbackSystems.erase (2);

    const auto& copied = std::get<SpaceContentDescription> (copy);
    EXPECT_EQ (copied.ID, 17);
    EXPECT_EQ (copied.Name, juce::String ("Hall"));
    ASSERT_EQ (copied.playbackSystems.size(), 2u);
    EXPECT_EQ (copied.playbackSystems.at (1).Name, juce::String ("Stereo"));
    EXPECT_EQ (copied.playbackSystems.at (2).ID, 200);

    // Replacing the source's alternative destroys its record, so the copy still reading Hall shows
    // that it holds a separate one.
    source = NewsDescription();
    EXPECT_EQ (source.index(), (size_t) dcNews);
    EXPECT_EQ (std::get<SpaceContentDescription> (copy).Name, juce::String ("Hall"));
}

TEST (ContentRecords, MovedFromRecordKeepsNumbersAndLosesTextsAndMaps)
{
    HeadphoneCompensationBundleDescription bundle;
    bundle.ID = 5;
    bundle.Version = 3;
    bundle.Name = "Bundle";
    bundle.compensations[7] = HeadphoneCompensationDescription { 7, 1, "C", "Brand", "c", {}, {} };

    // Move-construction copies the int fields and moves the juce::String and the map out, so the
    // source keeps ID and Version but has an empty Name and no compensations; the checks below
    // read the moved-from record on purpose.
    const auto moved = std::move (bundle);
    EXPECT_EQ (moved.compensations.size(), 1u);
    EXPECT_EQ (bundle.ID, 5);
    EXPECT_EQ (bundle.Version, 3);
    EXPECT_TRUE (bundle.Name.isEmpty());
    EXPECT_TRUE (bundle.compensations.empty());
}
