/*
 * Checks the vector primitives against plain scalar results, once for each pairing of backend mode
 * and array length. The float operations sit in one table that pairs a call with its expected
 * value, and two tests walk that table, first with separate buffers and then with a single buffer
 * in every role. Double addition and in-place reversal have tests of their own. The fixture forces
 * the mode on the shared Backend before a test body runs and calls initialise afterwards, so the
 * tests depend on that order.
 */
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
/** One element-wise operation: how to call it on (d, a, b) and what element i must become. */
struct Operation
{
    const char* name;
    // Gives primitives with different parameter lists one shape; a lambda leaves unnamed the
    // inputs its primitive does not take.
    std::function<void (float* d, const float* a, const float* b, int n)> call;
    // Here d is the element's value before the call, which accumulating operations such as
    // addFloats need.
    std::function<float (float d, float a, float b)> expected;
};

const std::vector<Operation>& operations()
{
    // Built on the first call and shared by later tests. A scalar such as 0.75f appears in both
    // lambdas of its row, so change the two together.
    static const std::vector<Operation> all {
        { "addFloats", [] (float* d, const float* a, const float*, int n) { zelp::addFloats (d, a, n); }, [] (float d, float a, float) { return d + a; } },
        { "addFloatsPair", [] (float* d, const float* a, const float* b, int n) { zelp::addFloatsPair (d, a, b, n); }, [] (float, float a, float b) { return a + b; } },
        { "multiplyFloats", [] (float* d, const float* a, const float* b, int n) { zelp::multiplyFloats (d, a, b, n); }, [] (float, float a, float b) { return a * b; } },
        { "addProductFloats", [] (float* d, const float* a, const float* b, int n) { zelp::addProductFloats (d, a, b, n); }, [] (float d, float a, float b) { return d + a * b; } },
        { "addProductOfScalar", [] (float* d, const float* a, const float*, int n) { zelp::addProductOfScalar (d, a, 0.75f, n); }, [] (float d, float a, float) { return d + a * 0.75f; } },
        { "multiplyByScalar", [] (float* d, const float*, const float*, int n) { zelp::multiplyByScalar (d, -1.25f, n); }, [] (float d, float, float) { return d * -1.25f; } },
        { "addScalar", [] (float* d, const float*, const float*, int n) { zelp::addScalar (d, 0.5f, n); }, [] (float d, float, float) { return d + 0.5f; } },
        { "absFloats", [] (float* d, const float* a, const float*, int n) { zelp::absFloats (d, a, n); }, [] (float, float a, float) { return std::fabs (a); } },
        { "negativePartFloats", [] (float* d, const float* a, const float*, int n) { zelp::negativePartFloats (d, a, n); }, [] (float, float a, float) { return a > 0.0f ? 0.0f : a; } },
        { "positivePartFloats", [] (float* d, const float* a, const float*, int n) { zelp::positivePartFloats (d, a, n); }, [] (float, float a, float) { return a < 0.0f ? 0.0f : a; } },
        { "squareFloats", [] (float* d, const float* a, const float*, int n) { zelp::squareFloats (d, a, n); }, [] (float, float a, float) { return a * a; } },
    };
    return all;
}

struct VectorLoopsCase
{
    int mode;
    int length;
};

class VectorLoops : public ::testing::TestWithParam<VectorLoopsCase>
{
protected:
    // A refused mode is a fatal failure, so the test body is skipped instead of running in some
    // other mode.
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam().mode)); }
    void TearDown() override { zelp::Backend::initialise(); }

    // Returns n + 1 values, the last being the guard past the end. The sine supplies both signs:
    // with offset 1.1 the first negative is at i = 6, where 0.37 * 6 + 1.1 = 3.32 exceeds pi, so
    // length 1 sees only a positive a.
    static std::vector<float> values (int n, float scale, float offset)
    {
        std::vector<float> v (static_cast<std::size_t> (n) + 1);
        for (int i = 0; i <= n; ++i)
            v[static_cast<std::size_t> (i)] = scale * std::sin (0.37f * static_cast<float> (i) + offset);
        return v;
    }
};
} // namespace

// Every element of every length is computed, whole vector blocks and the tail alike, and the
// element just past the end is left alone.
TEST_P (VectorLoops, EveryElementGetsTheOperationAndNothingPastTheEnd)
{
    const int n = GetParam().length;
    for (const auto& op : operations())
    {
        auto d = values (n, 1.5f, 0.3f);
        const auto a = values (n, 2.0f, 1.1f);
        const auto b = values (n, 0.7f, 2.9f);
        // The call overwrites d, so the old values are kept for the expected results and the
        // guard.
        const auto before = d;
        op.call (d.data(), a.data(), b.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            // Exact equality, with no tolerance: a primitive that rounds differently from the
            // scalar expression fails here.
            ASSERT_EQ (d[k], op.expected (before[k], a[k], b[k])) << op.name << " element " << i;
        }
        EXPECT_EQ (d.back(), before.back()) << op.name;
    }
}

// The destination may also be an input, element for element.
TEST_P (VectorLoops, InPlaceUseReadsEachElementBeforeWritingIt)
{
    const int n = GetParam().length;
    for (const auto& op : operations())
    {
        auto d = values (n, 1.5f, 0.3f);
        const auto before = d;
        // All three pointers are the same, so addProductFloats must give d + d * d from the old d.
        op.call (d.data(), d.data(), d.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<std::size_t> (i);
            ASSERT_EQ (d[k], op.expected (before[k], before[k], before[k])) << op.name << " element " << i;
        }
    }
}

TEST_P (VectorLoops, DoublesAddWholeBlocksAndTheTail)
{
    const int n = GetParam().length;
    std::vector<double> d (static_cast<std::size_t> (n) + 1, 0.25), a (d.size()), b (d.size());
    for (std::size_t i = 0; i < d.size(); ++i)
    {
        a[i] = 1.0 / static_cast<double> (i + 3);
        b[i] = -static_cast<double> (i) * 0.125;
    }
    zelp::addDoubles (d.data(), a.data(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (d[static_cast<std::size_t> (i)], 0.25 + a[static_cast<std::size_t> (i)]) << i;
    EXPECT_EQ (d.back(), 0.25);
    // d still holds the sums of the first call, so this also shows that the pair form overwrites
    // its destination instead of accumulating.
    zelp::addDoublesPair (d.data(), a.data(), b.data(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (d[static_cast<std::size_t> (i)], a[static_cast<std::size_t> (i)] + b[static_cast<std::size_t> (i)]) << i;
    EXPECT_EQ (d.back(), 0.25);
}

TEST_P (VectorLoops, ReversesEveryWidthWholeBlocksAndTheMiddle)
{
    const int n = GetParam().length;
    // For n = 7 the lengths are 7, 23, 24 and 47, so both even counts and odd ones, whose middle
    // element stays put, are reversed.
    for (int length : { n, n + 16, n + 17, 2 * n + 33 })
    {
        std::vector<std::uint8_t> bytes (static_cast<std::size_t> (length));
        std::vector<std::int16_t> shorts (bytes.size());
        std::vector<std::uint32_t> words (bytes.size());
        std::vector<std::uint64_t> longs (bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i)
        {
            // Casts wrap on purpose: i = 37 gives 260, stored as 4. Bytes repeat only after 256
            // elements, so a misplaced neighbour still shows.
            bytes[i] = static_cast<std::uint8_t> (i * 7 + 1);
            shorts[i] = static_cast<std::int16_t> (i * 1001 - 7000);
            words[i] = static_cast<std::uint32_t> (i * 2654435761u);
            longs[i] = static_cast<std::uint64_t> (i) * 0x9e3779b97f4a7c15ull;
        }
        auto expectedBytes = bytes;
        auto expectedShorts = shorts;
        auto expectedWords = words;
        auto expectedLongs = longs;
        std::reverse (expectedBytes.begin(), expectedBytes.end());
        std::reverse (expectedShorts.begin(), expectedShorts.end());
        std::reverse (expectedWords.begin(), expectedWords.end());
        std::reverse (expectedLongs.begin(), expectedLongs.end());
        // The length counts elements, not bytes, for each width.
        zelp::reverseBytes (bytes.data(), length);
        zelp::reverseInt16 (shorts.data(), length);
        zelp::reverse32 (words.data(), length);
        zelp::reverse64 (longs.data(), length);
        EXPECT_EQ (bytes, expectedBytes) << length;
        EXPECT_EQ (shorts, expectedShorts) << length;
        EXPECT_EQ (words, expectedWords) << length;
        EXPECT_EQ (longs, expectedLongs) << length;
    }
}

// Length 515 leaves 3 elements over after blocks of 4, 8 or 16. Generated names must be unique,
// and every nonzero mode is labelled Optimised, so a mode 2 case of length 7 would clash with the
// existing one.
INSTANTIATE_TEST_SUITE_P (Zelp, VectorLoops,
                          ::testing::Values (VectorLoopsCase { 0, 1 }, VectorLoopsCase { 0, 37 },
                                             VectorLoopsCase { 1, 1 }, VectorLoopsCase { 1, 7 }, VectorLoopsCase { 1, 8 },
                                             VectorLoopsCase { 1, 9 }, VectorLoopsCase { 1, 515 }),
                          [] (const auto& info) { return std::string (info.param.mode == 0 ? "Generic" : "Optimised") + std::to_string (info.param.length); });
