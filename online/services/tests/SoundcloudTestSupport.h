#pragma once

#include "online/services/SoundcloudService.h"
#include "online/services/tests/ServicesTestSupport.h"

#include <juce_core/juce_core.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>

#include <algorithm>
#include <vector>

namespace remote_media::servicetests
{
/** The upload requests' multipart parts, in the order the fake got them. */
inline std::vector<std::vector<FormPart>> uploadedParts (quelbrane_testing::FakeOnlineService& service)
{
    std::vector<std::vector<FormPart>> all;
    for (auto& request : service.getRequestsTo ("/tracks.json"))
        all.push_back (readMultipart (request.bodyBytes, request.headers["Content-Type"]));
    return all;
}
/** Acts on the modal dialogs as the user would, from the message thread's timer, so a
    modal loop never waits on a real user: each step is given the front modal component (a dialog window's content)
    and answers true once it has acted (the next step then waits for a later dialog, or a
    later tick of the same one, so the editors' notifications arrive in between). A step
    that never finds its dialog closes whatever is modal after `maximumTicks`, so the
    case fails instead of hanging. */
class ModalSteps : private juce::Timer
{
public:
    using Step = std::function<bool (juce::Component& content)>;

    explicit ModalSteps (std::initializer_list<Step> stepsToRun) : steps (stepsToRun) { startTimer (tickMs); }
    ~ModalSteps() override { stopTimer(); }

    bool allDone() const { return steps.empty(); }
    bool gaveUp() const { return timedOut; }

    /** A step for a dialog whose content is a `Content`. */
    template <typename Content>
    static Step on (std::function<void (Content&)> action)
    {
        return [action] (juce::Component& content)
        {
            auto* wanted = dynamic_cast<Content*> (&content);
            if (wanted == nullptr || ! wanted->isShowing())
                return false;
            action (*wanted);
            return true;
        };
    }

private:
    static constexpr int tickMs = 20;
    static constexpr int maximumTicks = 1500;

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (++ticks > maximumTicks)
        {
            timedOut = true;
            stopTimer();
            if (modal != nullptr)
                modal->exitModalState (0);
            return;
        }
        if (steps.empty())
        {
            stopTimer();
            return;
        }
        // A form runs inside a modal dialog window; a result dialog is modal itself.
        auto* content = modal;
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (modal))
            content = dialog->getContentComponent();
        if (content != nullptr && steps.front() (*content))
            steps.pop_front();
    }

    std::deque<Step> steps;
    int ticks = 0;
    bool timedOut = false;
};
} // namespace remote_media::servicetests
