#pragma once

#include "framework/services/FileWatcher.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The one file-system watcher of the process, shared so that any part of the
    program can watch folders without a watcher thread of its own. Any thread.

    Callers share the ownership of the watcher they get: `shutdown` lets go of the
    process's share, and the watcher (and its thread) goes when the last holder
    lets go of it, so a caller holding it never finds it deleted. */
namespace fileWatch
{
/** The shared watcher, created on first use; null only when asked for during its
    own creation. */
std::shared_ptr<efsw::FileWatcher> getWatcher();

/** Adds a non-recursive watch of the folder; efsw's watch id or error code. */
efsw::WatchID addWatch (const juce::String& folder, efsw::FileWatchListener* listener);

/** As `efsw::FileWatcher::removeWatch`: no call of the listener starts after it
    returns, and one under way is waited for a bounded time (false when it still runs). */
bool removeWatch (efsw::WatchID watchId);

/** Starts the shared watcher's thread. */
void start();

/** Lets go of the shared watcher; a later use creates a new one. */
void shutdown();
} // namespace fileWatch
