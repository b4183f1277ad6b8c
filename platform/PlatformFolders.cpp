/*
 * Resolves the product's folders, the interface language and the processor name, taking the
 * environment or a system query first and fixed defaults after. Folder overrides go through
 * fileFromEnvironment, which yields the default juce::File for an unset or relative value, and
 * callers treat that empty File as no override.
 */
#include "platform/PlatformFolders.h"

#include <cpuid.h>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#ifndef VS_INSTALL_PREFIX
 // Used when the build defines no prefix, giving /usr/local/share/ORVANE/Venue Simulacrum.
 #define VS_INSTALL_PREFIX "/usr/local"
#endif

namespace
{
    juce::File fileFromEnvironment (const char* name)
    {
        const auto value = PlatformFolders::getEnvironment (name);
        if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
            return juce::File (value);
        return {};
    }

    juce::File homeFolder()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    }
}

juce::String PlatformFolders::getEnvironment (const char* name)
{
    if (const char* value = std::getenv (name))
        return juce::String::fromUTF8 (value);
    return {};
}

juce::File PlatformFolders::getDocumentsFolder()
{
    if (auto overridden = fileFromEnvironment ("VS_DOCUMENTS_DIR"); overridden != juce::File())
        return overridden;

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}

juce::File PlatformFolders::getProductDocumentsFolder()
{
    return getDocumentsFolder().getChildFile ("ORVANE").getChildFile ("Venue Simulacrum");
}

juce::File PlatformFolders::getDataFolder()
{
    if (auto overridden = fileFromEnvironment ("VS_DATA_DIR"); overridden != juce::File())
        return overridden;

    return juce::File (VS_INSTALL_PREFIX).getChildFile ("share").getChildFile ("ORVANE").getChildFile ("Venue Simulacrum");
}

juce::File PlatformFolders::getDownloadsFolder()
{
    // VS_CACHE_DIR is used as it is; only the XDG fallback gets ORVANE/Downloads appended, as
    // ~/.cache/ORVANE/Downloads when XDG_CACHE_HOME is unset or relative.
    auto folder = fileFromEnvironment ("VS_CACHE_DIR");

    if (folder == juce::File())
    {
        auto cacheHome = fileFromEnvironment ("XDG_CACHE_HOME");
        if (cacheHome == juce::File())
            cacheHome = homeFolder().getChildFile (".cache");
        folder = cacheHome.getChildFile ("ORVANE").getChildFile ("Downloads");
    }

    if (! folder.isDirectory())
    {
        // Mode 0700 is set only on a folder made here, and only on its last component; an existing
        // folder keeps its mode.
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }

    return folder;
}

juce::String PlatformFolders::getInterfaceLanguage()
{
    // The first non-empty variable decides, even when it yields no language; unset or empty ones
    // fall through.
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const auto value = getEnvironment (name);
        if (value.isEmpty())
            continue;

        if (value == "C" || value == "POSIX" || value.startsWith ("C.") || value.startsWith ("POSIX."))
            return "en";

        // Cuts at the first _, . or @: pt_BR.UTF-8 gives pt and sr@latin gives sr; a value such as
        // _X leaves nothing and gives en.
        const auto language = value.upToFirstOccurrenceOf ("_", false, false)
                                   .upToFirstOccurrenceOf (".", false, false)
                                   .upToFirstOccurrenceOf ("@", false, false)
                                   .toLowerCase();
        return language.isNotEmpty() ? language : juce::String ("en");
    }

    return "en";
}

juce::String PlatformFolders::getProcessorName()
{
    unsigned int regs[4] {};
    // Extended leaf 0x80000000 reports the highest extended leaf in eax; the brand string needs
    // leaves 0x80000002 to 0x80000004.
    if (__get_cpuid (0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 || regs[0] < 0x80000004u)
        return {};

    // Three leaves of 16 bytes each (eax, ebx, ecx, edx in order) fill 48 bytes; the 49th stays
    // zero and ends the string.
    char brand[49] {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        __get_cpuid (0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy (brand + leaf * 16, regs, 16);
    }

    return juce::String::fromUTF8 (brand).trim();
}
