#pragma once

#include "core/BinauralProfileDescription.h"
#include "core/HeadphoneCompensationBundleDescription.h"
#include "core/HeadphoneCompensationDescription.h"
#include "core/HeadphonesContentDescription.h"
#include "core/NewsDescription.h"
#include "core/PlaybackSystemDescription.h"
#include "core/SpaceContentDescription.h"

#include <variant>

/** The kinds of content; a kind's number is the index of its record in ContentDescriptionVariant.
    dcNone is what a lookup reports for an ID that no item has. */
enum eDCType : int
{
    dcNone = 0,
    dcSpace = 1,
    dcPlaybackSystem = 2,
    dcHeadphones = 3,
    dcHeadphoneCompensation = 4,
    dcHeadphoneCompensationBundle = 5,
    dcBinauralProfile = 6,
    dcNews = 7
};

/** Any one content record by value, or no item (alternative 0, always a null pointer). */
using ContentDescriptionVariant = std::variant<void*,
                                               SpaceContentDescription,
                                               PlaybackSystemDescription,
                                               HeadphonesContentDescription,
                                               HeadphoneCompensationDescription,
                                               HeadphoneCompensationBundleDescription,
                                               BinauralProfileDescription,
                                               NewsDescription>;

static_assert (std::is_same_v<std::variant_alternative_t<dcSpace, ContentDescriptionVariant>, SpaceContentDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcPlaybackSystem, ContentDescriptionVariant>, PlaybackSystemDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcHeadphones, ContentDescriptionVariant>, HeadphonesContentDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcHeadphoneCompensation, ContentDescriptionVariant>, HeadphoneCompensationDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcHeadphoneCompensationBundle, ContentDescriptionVariant>, HeadphoneCompensationBundleDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcBinauralProfile, ContentDescriptionVariant>, BinauralProfileDescription>);
static_assert (std::is_same_v<std::variant_alternative_t<dcNews, ContentDescriptionVariant>, NewsDescription>);
