/*
 * Measures how fast a scanner with a value-like table splits about 1 MB of mixed text into tokens.
 * The text is built once from random fragments, then each timed pass reads it from start to end
 * through a new source. Bytes and tokens are summed over the passes and reported as rates.
 */
#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// A table shaped like the value scanner's: white space, punctuation and
// operator keywords, time words, truth words, numbers, quoted strings and
// identifiers, in the same order.
struct ValueLikeScanner : trelm::Scanner
{
    ValueLikeScanner() : Scanner (-1, -2)
    {
        addWhitespace (" \t\n");
        const char* punctuation[] = { ",", "`", "#", "@", ";", "=", "[", "]", "{", "}", ".[", ".]", ".{", ".}", "@[",
                                      "@]", "@{", "@}", "#[", "#]", "#{", "#}", "%[", "%]", "%{", "%}", "!=", "==", ">",
                                      ">=", "<", "<=", "*=", "*^", "*/", "*$", "**", "*.", "*~", "_", "-", "n", "past", "now", "next" };
        // Kinds follow the position in the array: "," is 1 and "next", the 45th text, is 45, so
        // the time units below start at 46. Adding a text here shifts the later kinds and runs
        // into 46.
        int kind = 1;
        for (const auto* text : punctuation)
            addKeyword (kind++, text);
        addKeywords (46, { "Y", "years", "year" });
        addKeywords (47, { "M", "months", "month" });
        addKeywords (48, { "W", "weeks", "week" });
        addKeywords (49, { "D", "days", "day" });
        addKeywords (50, { "h", "hours", "hour" });
        addKeywords (51, { "m", "minutes", "minute" });
        addKeywords (52, { "s", "seconds", "second" });
        addKeywords (53, { "ms", "milliseconds", "millisecond" });
        addKeyword (54, "true");
        addKeyword (55, "false");
        addInteger (56);
        addHexadecimal (57);
        addDecimal (58);
        addQuotedString (60, '"', '\\');
        addIdentifier (59);
    }
};

// About 1 MB of mapping-like text, the same every run.
juce::String mixedText()
{
    const char* fragments[] = { "volume", "=", "-12", ",", "pan", "=", "0.25", ";", "\"Loops/Drums/Kick 01.wav\"", "{", "true",
                             "}", "@", "1234567", "#", "42", "[", "3", "days", "]", "0x1F", "next", "now", ">=", "*=",
                             "\"M\xc3\xbasica \\\"live\\\"\"", "trackName7", "false", "99.5", "\n" };
    // The fixed seed makes every run scan the same text, which keeps timings comparable.
    juce::Random random (1234);
    juce::MemoryOutputStream text;
    while (text.getDataSize() < 1024 * 1024)
    {
        text << fragments[random.nextInt (juce::numElementsInArray (fragments))];
        // A separator after each fragment keeps neighbours apart: "pan" and "42" would otherwise
        // read as the single identifier "pan42".
        text << (random.nextInt (4) == 0 ? "\t" : " ");
    }
    return text.toUTF8();
}

void scanMixedTokens (benchmark::State& state)
{
    ValueLikeScanner scanner;
    const auto text = mixedText();
    const auto bytes = static_cast<int64_t> (text.getNumBytesAsUTF8());
    int64_t tokens = 0;
    for (auto _ : state)
    {
        // A source can be read just once, so each pass needs its own; the scanner and its table
        // are shared by all passes.
        trelm::StringTextSource source (text, 0, -1);
        juce::String tokenText;
        int kind = 0;
        while ((kind = scanner.next (source, tokenText)) != -1)
        {
            if (kind == -2)
                state.SkipWithError ("the text holds a token the table does not accept");
            ++tokens;
        }
        benchmark::DoNotOptimize (tokenText);
    }
    // Every pass reads the whole text, so the total is its UTF-8 size times the number of passes.
    state.SetBytesProcessed (bytes * state.iterations());
    state.counters["tokens"] = benchmark::Counter (static_cast<double> (tokens), benchmark::Counter::kIsRate);
}
BENCHMARK (scanMixedTokens)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
