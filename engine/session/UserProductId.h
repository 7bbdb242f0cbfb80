#pragma once

#include "database/core/Database.h"

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The product id of a pack made here rather than bought: `prefix`, the pack name, "." and
    a new random version-4 UUID in dashed form (nothing of the machine's user), escaped
    as an address (letters, digits and , $ _ - . * ! ' ( ) stay, every other UTF-8 byte
    becomes "%" and two upper-case hex digits), then made unique in "samplePacks" column
    "productId" with " (1)", " (2)"... while taken. New user packs use the prefix
    `Session::userProductIdPrefix`, packs imported without a product id
    "com.tarnweld.import.".

        auto productId = makeUserProductId (db, "My Pack", Session::userProductIdPrefix);

    Any thread but the audio thread (it queries the database). */
juce::String makeUserProductId (samples::Database& db, const juce::String& name, const juce::String& prefix);

/** The escape of `makeUserProductId` alone. */
juce::String escapeProductIdText (const juce::String& text);
} // namespace quelbrane_engine
