/*
 * Reads pack description files from disk and takes typed values out of the parsed JSON. A file is
 * size-checked, parsed through the guarded parser and then sorted into a kind by the keys it
 * holds. The value readers share one presence test, which treats a missing key, a null value and a
 * non-object alike, so callers get a default instead of an error. A separate step turns a file
 * name found in a description into a file directly inside a given folder. No state is kept between
 * calls.
 */
#include "packs/exchange/PackDescriptionReading.h"

#include "foundation/core/GuardedJson.h"

#include <climits>
#include <cstdlib>

namespace quelbrane_engine
{
namespace
{
/** The real place of a path with every symbolic link followed; empty when it has none. */
juce::String realPathOf (const juce::File& file)
{
    // With a null buffer realpath allocates the result itself, so it must be released with free
    // once the text has been copied.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return {};
    const auto path = juce::String::fromUTF8 (resolved);
    std::free (resolved);
    return path;
}
} // namespace

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

DescriptionKind recogniseDescription (const juce::var& parsed)
{
    if (! isJsonObject (parsed))
        return DescriptionKind::notAnObject;
    // The order decides: an object with both "grids" and "attack" counts as a session file. Here a
    // key with a null value is enough, unlike in isPresent.
    if (parsed.hasProperty ("grids"))
        return DescriptionKind::sessionFile;
    if (parsed.hasProperty ("attack"))
        return DescriptionKind::sampleDescription;
    // A missing "pads" reads as void, which is not an array, so it gives version 2.
    return parsed["pads"].isArray() ? DescriptionKind::packVersion1 : DescriptionKind::packVersion2;
}

juce::var parseDescriptionFile (const juce::File& file)
{
    // The size is checked before the text is read: a huge file is refused unread.
    if (! file.existsAsFile() || file.getSize() > core::GuardedJson::maxBytes)
        return {};
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    const auto read = core::GuardedJson::parse (in.readEntireStreamAsString());
    return read.refusal.isEmpty() ? read.value : juce::var();
}

bool isPresent (const juce::var& object, const juce::Identifier& key)
{
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr || ! dynamicObject->hasProperty (key))
        return false;
    const auto& value = dynamicObject->getProperty (key);
    return ! value.isVoid() && ! value.isUndefined();
}

juce::String valueText (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return {};
    // The second argument keeps the JSON on one line.
    if (value.isObject() || value.isArray())
        return juce::JSON::toString (value, true);
    return value.toString();
}

juce::String descriptionText (const juce::var& object, const juce::Identifier& key)
{
    return isPresent (object, key) ? valueText (object[key]) : juce::String();
}

std::int64_t descriptionInteger (const juce::var& object, const juce::Identifier& key)
{
    if (! isPresent (object, key))
        return 0;
    const auto& value = object[key];
    if (value.isBool())
        return static_cast<bool> (value) ? 1 : 0;
    if (value.isInt() || value.isInt64())
        return static_cast<juce::int64> (value);
    if (value.isDouble())
    {
        // Truncated toward zero; values past the 64-bit range (and NaN) give 0.
        const auto number = static_cast<double> (value);
        // The bounds lie just inside the 64-bit limit of about 9.223e18, so the cast is defined.
        return (number > -9.2e18 && number < 9.2e18) ? static_cast<std::int64_t> (number) : 0;
    }
    if (value.isString())
        return value.toString().getLargeIntValue();
    return 0;
}

juce::var descriptionValue (const juce::var& object, const juce::Identifier& key)
{
    return isPresent (object, key) ? object[key] : juce::var();
}

double descriptionNumber (const juce::var& object, const juce::Identifier& key, double fallback)
{
    if (! isPresent (object, key))
        return fallback;
    const auto& value = object[key];
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return static_cast<double> (value);
    // A text holding no number gives 0 here, not the fallback.
    if (value.isString())
        return value.toString().getDoubleValue();
    return fallback;
}

float repeatFieldForBeats (float beats)
{
    static constexpr float steps[] = { 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f };
    int index = 0;
    // The steps ascend, so the last match wins: 3 beats pass 2.0 but not 4.0, which leaves index 6
    // and returns 0.6.
    for (int i = 0; i < 9; ++i)
        if (beats >= steps[i])
            index = i + 1;
    return static_cast<float> (index) / 10.0f;
}

juce::File fileNamedInFolder (const juce::File& folder, const juce::String& name)
{
    // The name is checked before getChildFile, which would itself resolve "..", separators and
    // absolute paths to places outside the folder.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\") || juce::File::isAbsolutePath (name)
        || name.containsChar (0))
        return {};
    const auto file = folder.getChildFile (name);
    // A plain name lies directly in the folder unless it is a link, which may point
    // anywhere: then only its real place counts.
    if (! file.isSymbolicLink())
        return file;
    const auto realFile = realPathOf (file);
    const auto realFolder = realPathOf (folder);
    // The folder is resolved too, since it may itself be reached through a link. A dangling link
    // has no real place and is refused.
    if (realFile.isEmpty() || realFolder.isEmpty() || juce::File (realFile).getParentDirectory() != juce::File (realFolder))
        return {};
    return file;
}

juce::var rowIdValue (std::int64_t id)
{
    // The cast picks one var constructor; where std::int64_t is long, the call would otherwise be
    // ambiguous.
    return juce::var (static_cast<juce::int64> (id));
}

void copyIfPresent (juce::NamedValueSet& values, const char* column, const juce::var& object, const char* key)
{
    if (isPresent (object, key))
        values.set (column, object[key]);
}

juce::NamedValueSet storedValues (const juce::NamedValueSet& values)
{
    juce::NamedValueSet result;
    // Only void and undefined are dropped; zero, false and empty text are stored.
    for (const auto& v : values)
        if (! v.value.isVoid() && ! v.value.isUndefined())
            result.set (v.name, v.value);
    return result;
}

juce::String sampleStemOf (const juce::String& name)
{
    // "kick.v2.wav" gives "kick", and ".wav" gives an empty text.
    const auto dot = name.indexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}
} // namespace quelbrane_engine
