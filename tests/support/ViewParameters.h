#pragma once

#include "plugin/ParameterLayouts.h"
#include "tools/ui-support/ParameterHost.h"
#include "ui/toolkit/MRImagesContainer.h"

#include <memory>

/** The product's public and private parameter trees on bare hosts, with their identifier lists,
    and a registry of just the embedded interface images a view test asks for (1x and 2x), for the
    tests of views that bind controls to the processor's parameters. */
struct ViewParameters
{
    ParameterIdList publicIds { "PluginState", "Volume", "InternalState" };
    ParameterIdList privateIds { "SelectedView", "SafeHeadroom", "AutoBypassRender" };
    ParameterHost publicHost { ParameterLayouts::createParameterLayout (publicIds) };
    ParameterHost privateHost { ParameterLayouts::createPrivateParameterLayout (privateIds) };

    /** Raster images under "<base>_png" with their "2x" variants, and vector images by full name. */
    static std::unique_ptr<MRImagesContainer> images (std::initializer_list<const char*> rasterBases,
                                                      std::initializer_list<const char*> vectorNames = {})
    {
        juce::StringArray names;
        for (const auto* base : rasterBases)
        {
            names.add (juce::String (base) + "_png");
            names.add (juce::String (base) + "2x_png");
        }
        for (const auto* name : vectorNames)
            names.add (name);

        auto registry = std::make_unique<MRImagesContainer> (names);
        registry->loadEmbeddedImages();
        return registry;
    }
};
