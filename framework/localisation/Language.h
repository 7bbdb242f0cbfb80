#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace pelmora
{
/** One interface language: -1 is none, 0 to 17 the languages the program knows.

    Codes and names come from three fixed lists (codes are the program's own, not
    all ISO 639: "se", "dk", "gr", "cz", "cn", "kr", "jp"; 14 and 15 share "cn").
*/
class Language
{
public:
    constexpr Language() noexcept = default;
    constexpr explicit Language (int32_t v) noexcept : value (v) {}

    constexpr int32_t getValue() const noexcept { return value; }
    juce::String getCode() const;
    juce::String getEnglishName() const;
    juce::String getNativeName() const;

    friend constexpr bool operator== (Language a, Language b) noexcept { return a.value == b.value; }
    friend constexpr bool operator!= (Language a, Language b) noexcept { return a.value != b.value; }
    friend constexpr bool operator< (Language a, Language b) noexcept { return a.value < b.value; }

    static constexpr int numLanguages = 18;

private:
    int32_t value = -1;
};

inline constexpr Language none { -1 };
inline constexpr Language unknownWindowsLanguage { -1 };
inline constexpr Language english { 0 }, french { 1 }, german { 2 }, spanish { 3 }, italian { 4 }, dutch { 5 },
    russian { 6 }, portuguese { 7 }, swedish { 8 }, danish { 9 }, turkish { 10 }, greek { 11 }, hungarian { 12 },
    czech { 13 }, chineseSimplified { 14 }, chineseTraditional { 15 }, korean { 16 }, japanese { 17 };

/** The language of a Windows primary language id (0x04 picks 14 or 15 by the
    sublanguage: 1 is Traditional); -1 for a primary language not in the table. */
Language languageFromWindowsLanguageId (uint16_t primary, uint16_t sublanguage);

/** The language of the user's interface. Linux has no Windows language id: the
    locale's language code (LC_ALL, LC_MESSAGES, LANG; "zh_TW"/"zh_HK" count as
    Traditional Chinese) is matched instead. */
Language getUserInterfaceLanguage();

/** The language an installer recorded for the product. Linux installs record
    none, so this is always -1 here; the three texts name the product as the
    Windows installer's key did. */
Language getInstallerLanguage (const juce::String& a, const juce::String& b, const juce::String& c);

/** The compiled-in language lists by resource name ("LanguageCodes",
    "LanguageEnglishNames", "LanguageNativeNames"): UTF-8 text and its length in
    bytes; any other name gives null and 0. */
const char* getNamedResource (const juce::String& name, int& sizeInBytes);

/** Dates and times in the user's locale (the C library's locale forms, as the
    Windows version used the user's default locale). */
juce::String formatLongDate (juce::Time time);
juce::String formatShortDate (juce::Time time);
juce::String formatTime (juce::Time time, bool withoutSeconds);
} // namespace pelmora
