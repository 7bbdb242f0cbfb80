#include "engine/session/UserProductId.h"

#include "engine/session/Session.h"

namespace quelbrane_engine
{
juce::String makeUserProductId (samples::Database& db, const juce::String& name)
{
    juce::String stem;
    for (const auto character : name.toLowerCase())
        if ((character >= 'a' && character <= 'z') || (character >= '0' && character <= '9'))
            stem += juce::String::charToString (character);
    if (stem.isEmpty())
        stem = "pack";

    const juce::String base = juce::String (Session::userProductIdPrefix) + stem;
    juce::String candidate = base;
    for (int n = 2; db.findId ("samplePacks", { { "productId", candidate } }) != -1; ++n)
        candidate = base + "-" + juce::String (n);
    return candidate;
}
} // namespace quelbrane_engine
