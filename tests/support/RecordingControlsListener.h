#pragma once

#include "ui/toolkit/OVControlsListener.h"

#include <utility>
#include <vector>

/** A control listener that records every report as (tag, action code). */
struct RecordingControlsListener : OVControlsListener
{
    void controlChanged (OVControlBase* control, ControlAction action) override
    {
        reports.emplace_back (control->getTag(), (int) action);
    }

    /** The tags reported with the action, in order. */
    std::vector<int> tagsOf (ControlAction action) const
    {
        std::vector<int> tags;
        for (const auto& [tag, code] : reports)
            if (code == (int) action)
                tags.push_back (tag);
        return tags;
    }

    std::vector<std::pair<int, int>> reports;
};
