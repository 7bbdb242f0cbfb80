#include "engine/session/UserProductId.h"

#include <cstring>

namespace quelbrane_engine
{
juce::String escapeProductIdText (const juce::String& text)
{
    static const char* const kept = ",$_-.*!'()";
    static const char* const hexDigits = "0123456789ABCDEF";
    juce::String escaped;
    for (const auto* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const auto byte = static_cast<unsigned char> (*p);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
                           || (byte < 0x80 && std::strchr (kept, static_cast<char> (byte)) != nullptr);
        if (plain)
            escaped << static_cast<char> (byte);
        else
            escaped << '%' << hexDigits[byte >> 4] << hexDigits[byte & 0x0f];
    }
    return escaped;
}

juce::String makeUserProductId (samples::Database& db, const juce::String& name, const juce::String& prefix)
{
    // JUCE's Uuid is a random RFC 4122 version-4 id; its dashed text is lower case. No name
    // of the machine's user goes into an id that travels with exported packs.
    const auto text = prefix + name + "." + juce::Uuid().toDashedString();
    return db.makeUniqueColumnValue ("samplePacks", "productId", escapeProductIdText (text));
}
} // namespace quelbrane_engine
