#pragma once

#include "tools/ui-gallery/GalleryPage.h"

/** The gallery pages of the bottom panel's views and the news banner. */
std::vector<GalleryPage> makeViewGalleryPages();
