#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace remote_media::servicetests
{
/** Acts on the front modal dialog from the message thread's timer, one step after the
    other, as the user would: a step gets the dialog's content and answers whether it
    acted (false: not yet, asked again at the next tick). The polls are bounded; past
    them any modal dialog is closed with 0, so a test never waits on a real user. */
class DialogSteps : private juce::Timer
{
public:
    using Step = std::function<bool (juce::Component& content)>;

    explicit DialogSteps (std::vector<Step> stepsToRun) : steps (std::move (stepsToRun)) { startTimer (20); }
    ~DialogSteps() override { stopTimer(); }

    size_t done = 0;

private:
    void timerCallback() override
    {
        if (done >= steps.size())
        {
            stopTimer();
            return;
        }
        if (--pollsLeft < 0)
        {
            stopTimer();
            ADD_FAILURE() << "step " << done << " never acted";
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            return;
        }
        // A form's dialog is modal itself; the result dialog makes its content modal.
        auto* content = juce::Component::getCurrentlyModalComponent();
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (content))
            content = dialog->getContentComponent();
        if (content == nullptr || ! content->isShowing())
            return;
        if (steps[done] (*content))
            ++done;
    }

    std::vector<Step> steps;
    int pollsLeft = 1500;
};

/** The dialog's content as a `Wanted`, or its child that is one; null when neither is. */
template <typename Wanted>
Wanted* as (juce::Component& content)
{
    if (auto* found = dynamic_cast<Wanted*> (&content))
        return found;
    for (auto* child : content.getChildren())
        if (auto* found = dynamic_cast<Wanted*> (child))
            return found;
    return nullptr;
}
} // namespace remote_media::servicetests
