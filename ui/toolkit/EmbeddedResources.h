#pragma once

/** The interface's images, icons and fonts, compiled into the module as constant byte arrays
    (generated at build time from resources/EmbeddedResources.txt). The data is never copied:
    callers read the arrays in place. */
namespace EmbeddedResources
{
    /** The bytes of the named resource, with their count in size; a null pointer and size 0 for a
        null or empty name and for a name that is not in the module. Names are matched by their
        hash, as the resource compiler generates them. */
    const char* getEmbeddedResource (const char* name, int& size);

    /** The names of all resources, in the order of the resource list. */
    extern const char* const* const embeddedResourceNames;

    /** The number of entries of embeddedResourceNames. */
    extern const int embeddedResourceCount;
}
