#pragma once

#include "skin/core/SkinSourceBinaryData.h"

#include <atomic>
#include <memory>

namespace quelbrane_program
{
/** The skin compiled into the program, served to the skin engine: the file list in table
    order, texts, images, drawables and streams, all read from a table of names and a
    lookup (name, size) -> bytes that answers null and size 0 for a name it does not hold.

    Names in the table have "\" between folders. Texts, images and drawables may be asked
    for with "/" as well; a stream only under the stored name. Names are case-sensitive.

        auto source = std::make_unique<SkinBinaryData> ("", names, count, &lookup, "application.xml");
        skinManager.setBuiltInSource (std::move (source));

    The table lives for the whole run; the source is owned by its creator (the skin manager
    once handed over). Message thread only, like every skin source. */
class SkinBinaryData : public sorvane::SkinSourceBinaryData
{
public:
    using Lookup = const void* (*) (const char* name, int& size);
    using NameAt = const char* (*) (int index);

    SkinBinaryData (const juce::String& rootPath, NameAt names, int numNames, Lookup lookup, const juce::String& mainPageName);
    ~SkinBinaryData() override;

    void getFileList (juce::StringArray& list) const override;
    /** The main page named at construction, with the skin's keywords applied. */
    juce::String getApplicationText() override;
    /** Over the compiled-in bytes, without a copy; the name exactly as stored. */
    std::unique_ptr<juce::InputStream> createInputStream (const juce::String& name) override;

    const juce::String& getMainPageName() const noexcept { return mainPageName; }

    /** How many exist now (leak checks of the program's shutdown). */
    static int getNumLive() noexcept { return live.load(); }

private:
    NameAt nameAt;
    int numNames;
    Lookup find;
    juce::String mainPageName;

    static inline std::atomic<int> live { 0 };

    JUCE_DECLARE_NON_COPYABLE (SkinBinaryData)
};

/** A new source over the program's own built-in skin (the table the build makes from
    resources/skin/), with the main page "application.xml". */
std::unique_ptr<SkinBinaryData> createBuiltInSkinSource();

/** An integer rectangle x, y, width, height read from a text split at every comma,
    semicolon, space, tab, carriage return and line feed: consecutive separators give empty
    parts, which read as 0, and each part reads as the C library's atoi does (leading
    blanks, a sign, digits up to the first other character, 0 when there are none). Parts
    past the fourth are ignored; missing ones are 0. Any thread. */
juce::Rectangle<int> parseRectangle (const juce::String& text);
} // namespace quelbrane_program
