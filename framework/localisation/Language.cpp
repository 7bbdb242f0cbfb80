/*
 * Turns a language number into its code and names, and finds that number from a Windows language
 * id or from the Linux locale variables. The number is a row index shared by the three text lists
 * and the two lookup tables, so all must keep the same 18 rows in the same order. The same lists
 * are also handed out as raw bytes by name, and dates and times are formatted through the C
 * library.
 */
#include "framework/localisation/Language.h"

#include <clocale>
#include <ctime>

namespace pelmora
{
namespace
{
const char codesText[] = "en\nfr\nde\nes\nit\nnl\nru\npt\nse\ndk\ntr\ngr\nhu\ncz\ncn\ncn\nkr\njp";
const char englishNamesText[] = "English\nFrench\nGerman\nSpanish\nItalian\nDutch\nRussian\nPortuguese\nSwedish\n"
                                "Danish\nTurkish\nGreek\nHungarian\nCzech\nChinese Simplified\nChinese Traditional\n"
                                "Korean\nJapanese";
// UTF-8 bytes written as hex escapes. A literal is split where the next letter is itself a hex
// digit, as in "\xa7" "ais", because the escape would otherwise swallow the a.
const char nativeNamesText[] = "English\nFran\xc3\xa7" "ais\nDeutsch\nEspa\xc3\xb1ol\nItaliano\nNederlands\n"
                               "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9\nPortugu\xc3\xaas\nSvenska\n"
                               "Dansk\nT\xc3\xbcrk\xc3\xa7" "e\n\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \n"
                               "Magyar\n\xc4\x8d" "e\xc5\xa1tina\n\xe7\xae\x80\xe4\xbd\x93\xe4\xb8\xad\xe6\x96\x87\n"
                               "\xe7\xb9\x81\xe9\xab\x94\xe4\xb8\xad\xe6\x96\x87\n\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4\n"
                               "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";

juce::StringArray splitLines (const char* text)
{
    return juce::StringArray::fromTokens (juce::String (juce::CharPointer_UTF8 (text)), "\n", {});
}

// Any number outside the list, such as -1 for no language, gives an empty string.
juce::String lineOf (const juce::StringArray& lines, int value)
{
    return value >= 0 && value < lines.size() ? lines[value] : juce::String();
}

// The Windows primary language of each table row; Russian's is 0x19.
constexpr uint16_t windowsPrimary[] = { 0x09, 0x0C, 0x07, 0x0A, 0x10, 0x13, 0x19, 0x16, 0x1D,
                                        0x06, 0x1F, 0x08, 0x0E, 0x05, 0x04, 0x04, 0x12, 0x11 };
} // namespace

juce::String Language::getCode() const
{
    // Split once on first use and kept for later calls.
    static const auto lines = splitLines (codesText);
    return lineOf (lines, value);
}

juce::String Language::getEnglishName() const
{
    static const auto lines = splitLines (englishNamesText);
    return lineOf (lines, value);
}

juce::String Language::getNativeName() const
{
    static const auto lines = splitLines (nativeNamesText);
    return lineOf (lines, value);
}

Language languageFromWindowsLanguageId (uint16_t primary, uint16_t sublanguage)
{
    // Chinese has two rows with the same primary id, so the loop below would stop at the first,
    // 14, every time. The sublanguage has to decide before it.
    if (primary == 0x04)
        return sublanguage == 1 ? chineseTraditional : chineseSimplified;
    for (int v = 0; v < Language::numLanguages; ++v)
        if (windowsPrimary[v] == primary)
            return Language (v);
    return unknownWindowsLanguage;
}

Language getUserInterfaceLanguage()
{
    juce::String locale;
    // Takes the first variable that is not empty, so LC_ALL overrides the other two.
    for (auto* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        locale = juce::SystemStats::getEnvironmentVariable (name, {});
        if (locale.isNotEmpty())
            break;
    }

    // For "de_DE.UTF-8" this gives "de" and the region "DE", which leads to row 2. Without an
    // underscore the region is empty.
    const auto iso = locale.upToFirstOccurrenceOf ("_", false, false).upToFirstOccurrenceOf (".", false, false).toLowerCase();
    const auto region = locale.fromFirstOccurrenceOf ("_", false, false).substring (0, 2).toUpperCase();

    // ISO codes in row order, kept apart from the program's own codes, which differ in places:
    // Swedish is "sv" here and "se" there.
    static const char* const isoCodes[] = { "en", "fr", "de", "es", "it", "nl", "ru", "pt", "sv",
                                            "da", "tr", "el", "hu", "cs", "zh", "zh", "ko", "ja" };
    // Handled before the loop because both Chinese rows read "zh". A missing or different region
    // counts as Simplified.
    if (iso == "zh")
        return region == "TW" || region == "HK" ? chineseTraditional : chineseSimplified;
    for (int v = 0; v < Language::numLanguages; ++v)
        if (iso == isoCodes[v])
            return Language (v);
    // Reached when no variable is set, or for a locale such as "C" that matches no row.
    return unknownWindowsLanguage;
}

Language getInstallerLanguage (const juce::String&, const juce::String&, const juce::String&)
{
    return unknownWindowsLanguage;
}

const char* getNamedResource (const juce::String& name, int& sizeInBytes)
{
    struct Resource
    {
        const char* name;
        const char* data;
        int size;
    };
    // The sizes leave out the terminating null: 18 two-letter codes and 17 line breaks make 53
    // bytes. The pointers refer to static arrays, so callers must not free them.
    static const Resource resources[] = {
        { "LanguageCodes", codesText, (int) sizeof (codesText) - 1 },
        { "LanguageEnglishNames", englishNamesText, (int) sizeof (englishNamesText) - 1 },
        { "LanguageNativeNames", nativeNamesText, (int) sizeof (nativeNamesText) - 1 },
    };

    const int hash = name.hashCode();
    for (auto& resource : resources)
    {
        if (juce::String (resource.name).hashCode() == hash)
        {
            sizeInBytes = resource.size;
            return resource.data;
        }
    }
    sizeInBytes = 0;
    return nullptr;
}

namespace
{
juce::String formatWith (juce::Time time, const char* format)
{
    // juce::Time counts milliseconds and time_t counts seconds here, so the fraction is dropped:
    // 1999 ms becomes second 1.
    const std::time_t seconds = (std::time_t) (time.toMilliseconds() / 1000);
    std::tm parts {};
    // Converts to local time in a structure of its own, not in the shared one that localtime uses.
    localtime_r (&seconds, &parts);
    char buffer[256] = {};
    std::strftime (buffer, sizeof (buffer), format, &parts);
    return juce::String (juce::CharPointer_UTF8 (buffer));
}
} // namespace

// The minus in %-d drops the padding, so the fifth prints as 5, not 05.
juce::String formatLongDate (juce::Time time) { return formatWith (time, "%A %-d %B %Y"); }
juce::String formatShortDate (juce::Time time) { return formatWith (time, "%x"); }
// Without seconds the form is fixed to 24-hour HH:MM, while %X follows the C locale.
juce::String formatTime (juce::Time time, bool withoutSeconds) { return formatWith (time, withoutSeconds ? "%H:%M" : "%X"); }
} // namespace pelmora
