#pragma once

#include "support/FakeContentService.h"
#include "tools/fixtures/ScopedEnvironment.h"

#include <memory>

/** Points the product's service origin and its online probe at a loopback fake service once a
    test calls goOnline(); until then (and after the scope) the environment is as it was. */
class FakeServiceEnvironment
{
public:
    explicit FakeServiceEnvironment (FakeContentService& serviceToUse) : service (serviceToUse) {}

    void goOnline()
    {
        // The earlier scope goes first: ending it after the new one began would put back the
        // environment from before it.
        origin.reset();
        probe.reset();
        origin = std::make_unique<ScopedEnvironment> ("VS_SERVICE_ORIGIN", service.getOrigin().toRawUTF8());
        probe = std::make_unique<ScopedEnvironment> ("VS_PROBE_ENDPOINT", ("127.0.0.1:" + juce::String (service.getProbePort())).toRawUTF8());
    }

private:
    FakeContentService& service;
    std::unique_ptr<ScopedEnvironment> origin, probe;
};
