#include "online/auth/SavedTokenText.h"

#include <gtest/gtest.h>

namespace remote_media
{
TEST (TokenAnswerFuzz, MutatedTokenAnswersAreReadOrRefusedWithoutHarm)
{
    // A token endpoint's answer is outside input: seeded mutations of a real answer (bytes
    // changed, dropped, repeated, brackets piled up) are either read as a value or refused.
    const juce::String answer = R"({"access_token":"ya29.abc","token_type":"Bearer","expires_in":3599,)"
                                R"("refresh_token":"1//xyz","scope":"s","nested":{"a":[1,2,{"b":null}]}})";
    juce::Random random (5757);
    const juce::String pieces[] = { "[", "{", "]", "}", "\"", ",", ":", "\\u", "\\", "0e999999", "-", "null", "\xc3", "\x00" };
    int read = 0, refused = 0;
    for (int round = 0; round < 3000; ++round)
    {
        auto text = answer;
        const int edits = 1 + random.nextInt (8);
        for (int e = 0; e < edits; ++e)
        {
            const int at = random.nextInt (juce::jmax (1, text.length()));
            switch (random.nextInt (4))
            {
                case 0: text = text.substring (0, at) + text.substring (at + 1 + random.nextInt (6)); break;
                case 1: text = text.substring (0, at) + pieces[random.nextInt ((int) std::size (pieces))] + text.substring (at); break;
                case 2: text = text.substring (0, at) + juce::String::repeatedString ("[", 1 + random.nextInt (400)) + text.substring (at); break;
                default: text = text.substring (0, at); break;
            }
        }
        const auto value = parseTokenAnswer (text);
        if (value.isVoid())
            ++refused;
        else
            ++read;
        // Whatever was read, asking it for the token never fails.
        juce::ignoreUnused (value["access_token"].toString());
    }
    EXPECT_GT (refused, 0);
    EXPECT_GT (read, 0);
    // Deeper than any answer is refused as a whole.
    EXPECT_TRUE (parseTokenAnswer (juce::String::repeatedString ("{\"a\":", 100000)).isVoid());
}
} // namespace remote_media
