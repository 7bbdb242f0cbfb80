#include "mapping/core/MappingOptionEditor.h"

namespace mapping
{
MappingOptionEditor::MappingOptionEditor (const juce::String& title) { setTitle (title); }
} // namespace mapping
