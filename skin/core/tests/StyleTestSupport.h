#pragma once

#include "skin/core/LayoutComponentStyle.h"

#include <cctype>
#include <string>
#include <vector>

namespace style_test_support
{
/** A test case's name made from its text: letters and digits kept, anything else '_'. */
inline std::string caseName (const std::string& text)
{
    std::string name;
    for (auto c : text)
        name += std::isalnum ((unsigned char) c) ? c : '_';
    return name.empty() ? "empty" : name;
}

/** Every property name of a component style, in the style's order. */
inline std::vector<std::string> allPropertyNames()
{
    std::vector<std::string> names;
    sorvane::LayoutComponentStyle style;
    sorvane::LayoutComponentStyle::forEachProperty (style, style, [&] (const char* name, auto&, auto&)
    {
        names.push_back (name);
        return true;
    });
    return names;
}
} // namespace style_test_support
