#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace quelbrane_testing
{
/** Damages an XML document the ways files get damaged or forged, from a seed, so a
    fuzz run is the same every time; bytes stay ASCII so that every mutant is valid UTF-8.
    Nesting is inserted mostly around the reader's depth limit, now and then far beyond. */
class XmlMutator
{
public:
    XmlMutator (juce::int64 seed, int readerDepthLimit) : random (seed), depthLimit (readerDepthLimit) {}

    std::string mutate (std::string text)
    {
        switch (random.nextInt (4))
        {
            case 0: flipBytes (text); break;
            case 1: text.resize ((size_t) random.nextInt ((int) text.size() + 1)); break;
            case 2: duplicateSlice (text); break;
            default: insertNesting (text); break;
        }
        return text;
    }

private:
    size_t anyPosition (const std::string& text) { return (size_t) random.nextInt ((int) text.size() + 1); }

    void flipBytes (std::string& text)
    {
        static constexpr char markup[] = "<>/!?&;=\"'[]-x \n";
        for (int n = 1 + random.nextInt (8); --n >= 0 && ! text.empty();)
        {
            auto& c = text[(size_t) random.nextInt ((int) text.size())];
            c = random.nextBool() ? markup[random.nextInt ((int) sizeof (markup) - 1)] : (char) (1 + random.nextInt (126));
        }
    }

    void duplicateSlice (std::string& text)
    {
        const auto from = anyPosition (text);
        const auto length = (size_t) random.nextInt ((int) (text.size() - from) + 1);
        text.insert (anyPosition (text), text.substr (from, length));
    }

    void insertNesting (std::string& text)
    {
        // Mostly around the limit, now and then far beyond it.
        const int levels = random.nextInt (10) == 0 ? 20000 + random.nextInt (100000) : random.nextInt (2 * depthLimit);
        const bool closed = random.nextBool();
        std::string nesting;
        for (int i = 0; i < levels; ++i)
            nesting += "<n>";
        if (closed)
            for (int i = 0; i < levels; ++i)
                nesting += "</n>";
        text.insert (anyPosition (text), nesting);
    }

    juce::Random random;
    const int depthLimit;
};
} // namespace quelbrane_testing
