#pragma once

#include <juce_core/juce_core.h>

/** The one place that knows where the product's files live on this system.

    Every location can be redirected through the environment, which is how tests and demos
    keep away from the real home folder:
    VS_DOCUMENTS_DIR (documents), VS_DATA_DIR (product data folder), VS_CACHE_DIR (downloads).
*/
class PlatformFolders
{
public:
    /** The user's personal documents folder (XDG documents folder, else ~/Documents). */
    static juce::File getDocumentsFolder();

    /** The product's folder inside the documents folder: "ORVANE/Venue Simulacrum". */
    static juce::File getProductDocumentsFolder();

    /** The product's installed data folder: <prefix>/share/ORVANE/Venue Simulacrum. */
    static juce::File getDataFolder();

    /** Per-user folder for downloads, created with mode 0700 when missing. */
    static juce::File getDownloadsFolder();

    /** The interface language from LC_ALL, LC_MESSAGES, LANG ("de_DE.UTF-8" gives "de"); "en" by default. */
    static juce::String getInterfaceLanguage();

    /** The processor's brand string, empty where the processor does not report one. */
    static juce::String getProcessorName();

    /** Reads an environment variable; empty when unset. */
    static juce::String getEnvironment (const char* name);

private:
    PlatformFolders() = delete;
};
