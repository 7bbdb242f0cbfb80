#pragma once

#include "skin/core/LayoutDebugTools.h"

namespace sorvane_page_test
{
/** Debug tools that only record what the layout manager asks of them: the body goes into a
    plain proxy component, tracking and page loads are counted. */
class RecordingDebugTools : public sorvane::LayoutDebugTools
{
public:
    /** Installs a provider making these tools while it lives; the last made is `latest`. */
    class Installed
    {
    public:
        Installed()
        {
            sorvane::LayoutDebugTools::setProvider ([this] (sorvane::LayoutManager&, juce::ApplicationCommandManager*)
                                                    {
                                                        auto tools = std::make_unique<RecordingDebugTools>();
                                                        latest = tools.get();
                                                        ++made;
                                                        return tools;
                                                    });
        }
        ~Installed() { sorvane::LayoutDebugTools::setProvider (nullptr); }

        RecordingDebugTools* latest = nullptr;
        int made = 0;
    };

    void pageLoaded() override { ++pageLoads; }
    juce::Component& getBodyProxy() override { return proxy; }
    void setBody (juce::Component* newBody) override
    {
        if (body != nullptr && body->getParentComponent() == &proxy)
            proxy.removeChildComponent (body);
        body = newBody;
        if (body != nullptr)
            proxy.addAndMakeVisible (body);
    }
    void setDebugTracking (bool shouldTrack) override { tracking = shouldTrack; }

    juce::Component proxy;
    juce::Component* body = nullptr;
    bool tracking = false;
    int pageLoads = 0;
};
} // namespace sorvane_page_test
