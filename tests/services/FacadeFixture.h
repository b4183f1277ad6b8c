#pragma once

// GoogleTest comes first: the REST library defines a macro "U" that breaks its templates.
#include <gtest/gtest.h>

#include "services/OVAPIWrapper.h"
#include "support/FakeContentService.h"

#include <memory>

/** A facade pointed at the loopback stand-in of the content service (plain or TLS), with short
    time-outs so that failure cases end quickly. */
class FacadeFixture
{
public:
    explicit FacadeFixture (FakeContentService::Mode mode = FakeContentService::Mode::plain)
        : service (FakeContentService::shared (mode))
    {
        service.reset();
    }

    ServiceEndpoints endpoints() const
    {
        ServiceEndpoints result (service.getOrigin(),
                                 "127.0.0.1:" + juce::String (service.getProbePort()),
                                 service.getCaFile() == juce::File() ? juce::String() : service.getCaFile().getFullPathName());
        result.setRequestTimeout (std::chrono::seconds (10));
        result.setProbeTimeout (std::chrono::milliseconds (300));
        return result;
    }

    std::unique_ptr<OVAPIWrapper> makeFacade() const
    {
        return std::make_unique<OVAPIWrapper> ("VST3", endpoints());
    }

    void answer (const juce::String& route, const juce::String& json, int status = 200, const juce::String& reason = {})
    {
        service.setAnswer (FakeContentService::Answer::route (route).status (status, reason).body (json));
    }

    /** The last request the service received. */
    FakeContentService::RecordedRequest lastRequest()
    {
        const auto requests = service.getRequests();
        return requests.empty() ? FakeContentService::RecordedRequest() : requests.back();
    }

    FakeContentService& service;
};
