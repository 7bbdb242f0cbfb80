/*
 * Keeps one list of tasks and steps them all from one timer. animateBounds and fade find or add
 * the component's task, change its targets and restart it; each timer call then applies the state
 * for the current time and keeps the tasks that are not over. restart sets the timer going, and it
 * is stopped when no task is left. Moving or hiding a component can call back into layout code, so
 * tasks are taken out of the list before they are applied or completed.
 */
#include "skin/core/LayoutAnimator.h"

namespace sorvane
{
LayoutAnimator::LayoutAnimator() = default;

LayoutAnimator::~LayoutAnimator()
{
    stopTimerForGood();
}

// The reference points into the vector and is valid only until a task is added or removed, so
// callers use it at once.
LayoutAnimator::Task& LayoutAnimator::taskFor (juce::Component& component)
{
    for (auto& task : tasks)
        if (task.component.getComponent() == &component)
            return task;
    Task task;
    task.component = &component;
    // A new task starts with its targets equal to the present state, so a plain fade has no move
    // to make and a caller sets only what it changes.
    task.startBounds = task.targetBounds = component.getBounds();
    task.targetAlpha = component.getAlpha();
    tasks.push_back (task);
    return tasks.back();
}

void LayoutAnimator::restart (Task& task)
{
    // A new target starts from where the component is now, for the whole duration.
    task.startMs = getMillisecondCounterHiRes();
    task.startBounds = task.component->getBounds();
    task.startAlpha = task.component->getAlpha();
    if (! isTimerRunning())
        startTimer (frameIntervalMs);
}

void LayoutAnimator::animateBounds (juce::Component& component, juce::Rectangle<int> target)
{
    auto& task = taskFor (component);
    task.movesBounds = true;
    task.targetBounds = target;
    // This also calls off a fade out under way: the component returns to full alpha and is not
    // hidden at the end.
    task.targetAlpha = 1.0f;
    task.hideAtEnd = false;
    restart (task);
}

void LayoutAnimator::fade (juce::Component& component, bool fadeIn)
{
    // Must come before restart, which takes the current alpha as the start. A component still
    // visible halfway through a fade out is left alone and turns back from the alpha it has
    // reached.
    if (fadeIn && ! component.isVisible())
    {
        component.setAlpha (0.0f);
        component.setVisible (true);
    }
    // A move under way keeps its target, but restart gives it the current bounds as start and the
    // full duration again.
    auto& task = taskFor (component);
    task.targetAlpha = fadeIn ? 1.0f : 0.0f;
    task.hideAtEnd = ! fadeIn;
    restart (task);
}

bool LayoutAnimator::isAnimating (const juce::Component& component) const
{
    for (auto& task : tasks)
        if (task.component.getComponent() == &component)
            return true;
    return false;
}

juce::Rectangle<int> LayoutAnimator::getTargetBounds (const juce::Component& component) const
{
    for (auto& task : tasks)
        if (task.component.getComponent() == &component && task.movesBounds)
            return task.targetBounds;
    return component.getBounds();
}

bool LayoutAnimator::apply (Task& task, double now)
{
    auto* component = task.component.getComponent();
    if (component == nullptr)
        return true;
    // With a duration of 300 ms, 75 ms after the start gives 0.25, so an x going from 10 to 50
    // stands at 20.
    const double progress = juce::jlimit (0.0, 1.0, (now - task.startMs) / durationMs);
    if (progress >= 1.0)
    {
        complete (task);
        return true;
    }
    if (task.movesBounds)
    {
        const auto between = [progress] (int from, int to) { return juce::roundToInt (from + (to - from) * progress); };
        component->setBounds (between (task.startBounds.getX(), task.targetBounds.getX()),
                              between (task.startBounds.getY(), task.targetBounds.getY()),
                              between (task.startBounds.getWidth(), task.targetBounds.getWidth()),
                              between (task.startBounds.getHeight(), task.targetBounds.getHeight()));
    }
    component->setAlpha ((float) (task.startAlpha + (task.targetAlpha - task.startAlpha) * progress));
    return false;
}

void LayoutAnimator::complete (Task& task)
{
    auto* component = task.component.getComponent();
    if (component == nullptr)
        return;
    if (task.movesBounds)
        component->setBounds (task.targetBounds);
    // After a fade out the hidden component keeps alpha 0, so setVisible alone would show it
    // transparent; fade brings the alpha back.
    component->setAlpha (task.targetAlpha);
    if (task.hideAtEnd)
        component->setVisible (false);
}

void LayoutAnimator::finish (const juce::Component& component, bool recurse)
{
    // Completing a task may move or hide components, never start new tasks, so the list
    // is only taken from here.
    for (size_t i = 0; i < tasks.size();)
    {
        auto* animated = tasks[i].component.getComponent();
        // Tasks whose component was deleted are swept out here too. isParentOf looks through all
        // levels, so recurse reaches nested components.
        if (animated == nullptr || animated == &component || (recurse && component.isParentOf (animated)))
        {
            // Copied because erase destroys the entry; the index stays, as the next task moves
            // into its place.
            auto task = tasks[i];
            tasks.erase (tasks.begin() + (std::ptrdiff_t) i);
            complete (task);
        }
        else
        {
            ++i;
        }
    }
    if (tasks.empty())
        stopTimer();
}

void LayoutAnimator::finishAll()
{
    // The list is emptied and the timer stopped first, so a task started by a callback during
    // completion stays in the new list and starts the timer again.
    auto finishing = std::move (tasks);
    tasks.clear();
    stopTimer();
    for (auto& task : finishing)
        complete (task);
}

void LayoutAnimator::timerCallback()
{
    // One reading of the clock serves all tasks, so those started together stay in step.
    const double now = getMillisecondCounterHiRes();
    auto running = std::move (tasks);
    tasks.clear();
    for (auto& task : running)
        if (! apply (task, now))
            tasks.push_back (task);
    // Setting bounds may have started new tasks meanwhile (a listener laying out again):
    // those are in `tasks` already, after the ones carried on.
    if (tasks.empty())
        stopTimer();
}
} // namespace sorvane
