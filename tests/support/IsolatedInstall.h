#pragma once

#include "content/ContentFolders.h"
#include "platform/PlatformRegistry.h"
#include "support/TestEnvironment.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>

/** A fresh documents folder and factory install for one test: the documents folder and the
    machine settings (with an "InstallFolder" that names the factory folder) are redirected
    through the environment for the object's life. Programs started meanwhile inherit them. */
class IsolatedInstall
{
public:
    IsolatedInstall()
        : root (TestEnvironment::makeTemporaryFolder ("install")),
          documents ("VS_DOCUMENTS_DIR", root.getChildFile ("documents").getFullPathName().toRawUTF8()),
          registry ("VS_REGISTRY_FILE", root.getChildFile ("registry.json").getFullPathName().toRawUTF8()),
          factory (root.getChildFile ("factory"))
    {
        EXPECT_TRUE (factory.createDirectory());
        EXPECT_TRUE (PlatformRegistry::getRegistryFile().replaceWithText (
            "{ \"InstallFolder\": " + juce::JSON::toString (factory.getFullPathName()) + " }"));
    }

    /** The factory folder of the kind, created. */
    std::filesystem::path factoryFolder (eDCType kind) const
    {
        const auto folder = getFactoryContentFolder (kind);
        folder.createDirectory();
        return std::filesystem::path (folder.getFullPathName().toStdString());
    }

    const juce::File root;

private:
    ScopedEnvironment documents, registry;
    const juce::File factory;
};
