/*
 * Ties a UUID-named folder on disk to an object's lifetime.
 */
#include "testing/TempFolder.h"

namespace quelbrane_testing
{
TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("quelbrane-test-" + juce::Uuid().toDashedString()))
{
    // The initialiser only built a path; this puts the folder on disk.
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}
} // namespace quelbrane_testing
