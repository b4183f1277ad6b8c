#pragma once

#include "ui/toolkit/MRImagesContainer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One picture of the interface gallery: a page (a component or view) in one state, and the
    function that builds and sizes it. Builders may keep what the component needs alive by
    owning it (a holder component) and share the editor's image registry. */
struct GalleryPage
{
    juce::String page, state;
    std::function<std::unique_ptr<juce::Component> (MRImagesContainer& images)> build;
};

/** Every page of the gallery, in the order the overview sheet shows them. Each view of the
    interface adds its pages here. */
std::vector<GalleryPage> makeGalleryPages();

/** The pages of the layout containers, content tiles and overlay dialogs. */
std::vector<GalleryPage> makeLayoutGalleryPages();

/** The pages of the top bar, the content tabs and the settings page. */
std::vector<GalleryPage> makeTopBarGalleryPages();

/** The pages of the spaces and headphones tabs with the room view. */
std::vector<GalleryPage> makeGridGalleryPages();

/** The pages of the account and update dialogs and the guided tour. */
std::vector<GalleryPage> makeAccountGalleryPages();

/** The whole editor on a processor of its own: a room, headphones, news, switched off, and under
    each page and dialog it shows over the rest. */
std::vector<GalleryPage> makeEditorGalleryPages();
