/*
 * Looks up compiled-in resource bytes by name and re-exports the generated name list and its
 * count.
 */
#include "ui/toolkit/EmbeddedResources.h"

#include "EmbeddedData.h"

namespace EmbeddedResources
{
    const char* getEmbeddedResource (const char* name, int& size)
    {
        // Reset first, so every early return leaves size at 0.
        size = 0;

        if (name == nullptr || *name == 0)
            return nullptr;

        return EmbeddedData::getNamedResource (name, size);
    }

    const char* const* const embeddedResourceNames = EmbeddedData::namedResourceList;
    const int embeddedResourceCount = EmbeddedData::namedResourceListSize;
}
