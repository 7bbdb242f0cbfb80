#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string_view>

/** Files compiled into the program (preset graphs, keyboard layouts, ...), found by
    their path below the source folder resources/, such as
    "keyboard/presets/trigger-button.xml". The data live for the whole run; any
    thread may read them. */
namespace resources
{
/** One compiled-in file: its bytes, followed by a zero byte that `size` does not
    count. `data` is null for a name that is not compiled in. */
struct Resource
{
    const char* data = nullptr;
    std::size_t size = 0;

    bool exists() const noexcept { return data != nullptr; }
};

/** The file of that path; an empty `Resource` when none is compiled in. Exact
    match, case-sensitive, '/' between folders. */
Resource get (std::string_view name) noexcept;

/** The file's bytes read as UTF-8, without the UTF-8 signature (EF BB BF) that
    some texts begin with; the empty text for an unknown name. */
juce::String getText (std::string_view name);

/** The compiled-in files, in the order of their list. */
int getNumResources() noexcept;
/** The path of the file at that position; empty beyond the list. */
std::string_view getName (int index) noexcept;
} // namespace resources
