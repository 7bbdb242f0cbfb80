#pragma once

#include "framework/services/FileWatcher.h"

#include <juce_core/juce_core.h>

/** The one file-system watcher of the process, shared so that any part of the
    program can watch folders without a watcher thread of its own. Any thread. */
namespace fileWatch
{
/** The shared watcher, created on first use. */
efsw::FileWatcher* getWatcher();

/** Adds a non-recursive watch of the folder; efsw's watch id or error code. */
efsw::WatchID addWatch (const juce::String& folder, efsw::FileWatchListener* listener);

void removeWatch (efsw::WatchID watchId);

/** Starts the shared watcher's thread. */
void start();

/** Deletes the shared watcher (stopping its thread); a later use creates a new one. */
void shutdown();
} // namespace fileWatch
