#pragma once

#include "foundation/core/Singleton.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace sorvane
{
/** The program's table of colour id names: the name a look-and-feel document gives a JUCE
    colour id ("TextEditor::backgroundColourId") and the number JUCE knows it by.

    The program fills it from its colour providers at start-up; the look-and-feel catalogue
    reads it while it reads a document. Names are kept in full, so two names never share an
    id because their hashes meet.

        ColourIdRegistry::getInstance().registerColourId ("TextEditor::backgroundColourId",
                                                          juce::TextEditor::backgroundColourId);

    Process-wide (`getInstance`), or made by a test for itself. Threads: any but the audio
    thread; one lock guards the table. */
class ColourIdRegistry : public core::Singleton<ColourIdRegistry>
{
public:
    ColourIdRegistry() = default;

    /** Gives the name that id, replacing an earlier id of the same name. */
    void registerColourId (const juce::String& name, int colourId);
    /** The id registered under the name; 0 when the name is not registered. */
    int getColourId (const juce::String& name) const { return find (name).value_or (0); }
    /** The id registered under the name, or nothing. */
    std::optional<int> find (const juce::String& name) const;
    int size() const;
    void clear();

private:
    mutable std::mutex lock;
    std::unordered_map<juce::String, int> ids;

    JUCE_DECLARE_NON_COPYABLE (ColourIdRegistry)
};
} // namespace sorvane
