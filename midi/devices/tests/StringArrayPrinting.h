#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
/** Lets test failures show lists of message texts. */
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "[" << texts.joinIntoString (" ") << "]";
}
} // namespace juce
