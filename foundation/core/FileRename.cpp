/*
 * Renames through the std::filesystem overload that reports failure in an error code instead of
 * throwing.
 */
#include "foundation/core/FileRename.h"

#include <filesystem>

namespace core
{
bool renameOver (const juce::File& complete, const juce::File& target)
{
    std::error_code error;
    std::filesystem::rename (complete.getFullPathName().toStdString(), target.getFullPathName().toStdString(), error);
    return ! error;
}
} // namespace core
