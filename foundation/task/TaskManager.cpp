/*
 * Builds the pool with threads started on demand, tears it down explicitly, and writes log lines
 * one at a time under a lock.
 */
#include "foundation/task/TaskManager.h"

#include <iostream>

namespace task
{
TaskManager::TaskManager (int threadCount, TaskManagerThreadPool::Clock clock)
    : pool (std::make_unique<TaskManagerThreadPool> (threadCount, true, 5000, std::move (clock)))
{
}

TaskManager::~TaskManager()
{
    // Left to member order, `logLock` would be destroyed before the pool, while jobs ending during
    // its shutdown could still call `log`.
    pool.reset();
}

juce::String TaskManager::formatLogLine (juce::Time time, const juce::String& first, const juce::String& second)
{
    return time.toString (false, true, true, false) + " : " + first + " - " + second;
}

void TaskManager::log (const juce::String& first, const juce::String& second)
{
    const juce::ScopedLock guard (logLock);
    std::cout << formatLogLine (juce::Time::getCurrentTime(), first, second) << std::endl;
}
} // namespace task
