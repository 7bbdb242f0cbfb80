/*
 * Answers a skin engine's requests from a compiled-in table, and reads rectangles from text. The
 * base class fetches through a wrapper round the lookup handed to its constructor, while streams
 * call the same lookup directly with the name unchanged. The table's bytes stay where they are, so
 * whatever is served depends on the table outliving it.
 */
#include "shell/SkinBinaryData.h"

#include "resources/SkinTable.h"

#include <array>
#include <climits>

namespace quelbrane_program
{
// The wrapper captures the parameter, since the base is built before the member `find`. Null
// `names` or a negative count gives zero names, so `getFileList` never calls a null pointer.
SkinBinaryData::SkinBinaryData (const juce::String& rootPath, NameAt names, int count, Lookup lookup, const juce::String& mainPage)
    : sorvane::SkinSourceBinaryData (rootPath,
                                     [lookup] (const juce::String& name, int& size) -> const void* {
                                         size = 0;
                                         return lookup != nullptr ? lookup (name.toRawUTF8(), size) : nullptr;
                                     }),
      nameAt (names), numNames (names != nullptr ? juce::jmax (0, count) : 0), find (lookup), mainPageName (mainPage)
{
    ++live;
}

SkinBinaryData::~SkinBinaryData() { --live; }

void SkinBinaryData::getFileList (juce::StringArray& list) const
{
    for (int i = 0; i < numNames; ++i)
        if (const auto* name = nameAt (i))
            list.add (juce::String::fromUTF8 (name));
}

juce::String SkinBinaryData::getApplicationText()
{
    // -1 stands for no skin chosen yet; the default is settled before the page text is fetched.
    if (currentSkin == -1)
        currentSkin = getDefaultSkinIndex();
    return getFileText (mainPageName);
}

std::unique_ptr<juce::InputStream> SkinBinaryData::createInputStream (const juce::String& name)
{
    int size = 0;
    const auto* data = find != nullptr ? find (name.toRawUTF8(), size) : nullptr;
    // Only null means missing: an entry of size 0 still gives a stream, an empty one.
    if (data == nullptr)
        return nullptr;
    return std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false);
}

std::unique_ptr<SkinBinaryData> createBuiltInSkinSource()
{
    return std::make_unique<SkinBinaryData> ("", &resources::skin_table::getFileName, resources::skin_table::fileCount,
                                             &resources::skin_table::find, "application.xml");
}

//==============================================================================
namespace
{
bool isRectangleSeparator (juce::juce_wchar c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/** atoi's reading, saturated instead of undefined past the int range. */
int readLikeAtoi (juce::String::CharPointerType p)
{
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = (p.getAndAdvance() == '-');
    // Capping at INT_MAX + 1 keeps the 64-bit product from overflowing and still lets
    // "-2147483648" read exactly; the same digits without the sign end at 2147483647.
    juce::int64 value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = juce::jmin ((juce::int64) INT_MAX + 1, value * 10 + (*p - '0'));
    value = negative ? -value : value;
    return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, value);
}
} // namespace

juce::Rectangle<int> parseRectangle (const juce::String& text)
{
    // For example, "10, 20,300,40" gives 10, 0, 20, 300: the space after the comma ends an empty
    // part, and 40 is the fifth.
    std::array<int, 4> parts {};
    size_t index = 0;
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c == 0 || isRectangleSeparator (c))
        {
            // Each part is read on its own: the separators end it, as the split does.
            if (index < parts.size())
                parts[index] = readLikeAtoi (juce::String (start, p).getCharPointer());
            ++index;
            // The terminator also ends a part, so the loop leaves only after the last one is
            // stored.
            if (c == 0)
                break;
            start = p + 1;
        }
    }
    return { parts[0], parts[1], parts[2], parts[3] };
}
} // namespace quelbrane_program
