#pragma once

#include "database/core/Database.h"

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The product id of a new user pack: "com.tarnweld.user." followed by the pack name in
    lower case with everything but letters and digits left out ("pack" for a name with
    none), and "-2", "-3"... appended while the id is already in "samplePacks" column
    "productId". Any thread (the lookups are bound statements). */
juce::String makeUserProductId (samples::Database& db, const juce::String& name);
} // namespace quelbrane_engine
