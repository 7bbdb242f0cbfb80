#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_testing
{
/** A fresh folder in the system's temporary folder for one test, made by the
    constructor and deleted with everything in it by the destructor. Its name is
    unique, so test processes that ctest runs in parallel never share one, e.g.
        TempFolder temp;
        settings.saveTo (temp.file ("settings.xml"));
*/
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    /** The child of the folder with the given name (not created). */
    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder;
};
} // namespace quelbrane_testing
