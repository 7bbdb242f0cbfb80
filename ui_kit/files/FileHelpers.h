#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace kelt
{
/** Quiet existence test (no exceptions, no dialogs): anything at the path, or
    with mustBeFile only something that is not a folder. */
bool fileExists (const juce::File& file, bool mustBeFile);

/** The file's size, 0 when it cannot be examined. */
uint64_t getFileSizeQuietly (const juce::File& file);

/** The per-user application-data folder ($XDG_DATA_HOME, else ~/.local/share). */
juce::File getLocalAppDataFolder();

/** Whether a running process's executable has exactly this file's name. */
bool isProcessRunning (const juce::File& executable);

/** Opens the folder holding the file in the desktop's file manager (xdg-open,
    started with an argument list, never through a shell). False when the file
    does not exist or nothing could be started. Returns without waiting; the
    child is reaped when it ends. */
bool revealInExplorer (const juce::File& file);

/** Starts the executable without arguments (no shell); whether it started.
    Returns without waiting; the child is reaped when it ends. */
bool runProgram (const juce::File& executable);

/** The name with the characters " # @ , ; : < > * ^ | ? \ / ' replaced, dots and
    spaces at the end removed, and cut to 128 characters (keeping an
    extension whose dot lies within the last 12). */
juce::String createLegalFileName (const juce::String& name, juce::juce_wchar replacement = '_');

/** The legal child name, or the first free "base-1.ext", "base-2.ext", ... */
juce::File getUniqueChildFile (const juce::File& folder, const juce::String& name);

/** The file itself when free, else the first free sibling "base_0.ext", "base_1.ext", ... */
juce::File getUniqueSiblingFile (const juce::File& file);

/** Makes room to write the file: an existing file is deleted and returned; an
    existing folder gives the empty file; a missing path comes back unchanged. */
juce::File prepareTargetFile (const juce::File& file);

/** Copies (or moves) the direct children of each folder that match the kinds
    (juce::File::TypesOfFileToFind) and the wildcard into the destination under
    their own names, skipping existing ones unless overwrite is set. Returns
    the folder list. */
const juce::Array<juce::File>& copyFilesFromFolders (const juce::Array<juce::File>& folders, const juce::File& destination,
                                                     int kinds, const juce::String& wildcard, bool overwrite, bool move);

/** The sum of the sizes of every file below the folder. */
uint64_t getFolderSize (const juce::File& folder);

/** Parts of a path text read with either separator: ".wav", "a.wav", "a". */
juce::String getPathExtension (const juce::String& path);
juce::String getPathFileName (const juce::String& path);
juce::String getPathFileNameWithoutExtension (const juce::String& path);

/** "/" followed by the text with every ":" turned into "/". */
juce::String toRootedPathText (const juce::String& text);

/** The text with every "\" turned into "/". */
juce::String toForwardSlashes (const juce::String& text);
} // namespace kelt
