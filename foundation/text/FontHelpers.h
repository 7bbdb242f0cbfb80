#pragma once

namespace juce
{
class Font;
class String;
} // namespace juce

namespace kelt
{
/** Measures how wide a text is in a font at three heights: the font's own and
    its height times each of two scales (a copy of the font is scaled; the
    font itself is left alone). Each width is rounded up to a whole pixel, so
    a text never gets less room than it needs. An empty text measures 0.

    Used by the surface style to derive a text's smallest, preferred and
    largest size. Message thread (font measuring goes through JUCE's typeface
    cache). */
void measureTextWidths (const juce::String& text, const juce::Font& font,
                        float scaleA, float scaleB,
                        int& widthAtA, int& width, int& widthAtB);
} // namespace kelt
