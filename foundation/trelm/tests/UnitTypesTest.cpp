/*
 * Checks types that store an ordinary number, string or stream but have their own way of showing
 * it or their own place in the registry. The printing tests put a number into a payload and ask
 * the type for its text directly; the others go through the registry or through a Value. What
 * people see and what is written as text are kept apart: a size prints with a unit, but its text
 * form remains the bare number.
 */
#include "foundation/text/TextSearch.h"
#include "foundation/text/ValueText.h"
#include "foundation/trelm/UnitTypes.h"
#include "foundation/trelm/StringTypes.h"
#include "foundation/trelm/Types.h"
#include "foundation/trelm/Value.h"
#include "foundation/text/SizeText.h"

#include <gtest/gtest.h>

using namespace trelm;

namespace
{
// T decides the kind the payload gets, so it must be the one the type reads: int64_t for dates and
// sizes, double for durations and rates. Callers name it, since a bare 0 would be deduced as int.
template <typename T>
juce::String prettyPrintAs (const Type& type, T number)
{
    ValuePayload payload;
    payload.set<T> (number);
    return type.prettyPrint (payload);
}
} // namespace

TEST (SpecialTypes, RegistryHoldsThirtyOneTypesInTableOrder)
{
    struct Case
    {
        uint64_t id;
        const Type* type;
        const char* name;
    };
    // These ids follow on from InputStream at 16, and each is also the position. Ids 0 to 30 make
    // the 31 entries checked below.
    const Case cases[] = {
        { 17, &RelativeTimeType::instance(), "RelativeTime" },
        { 18, &RelativeTimeMsecType::instance(), "RelativeTimeMsec" },
        { 19, &DateType::instance(), "Date" },
        { 20, &TimeType::instance(), "Time" },
        { 21, &TimeSecsType::instance(), "TimeSecs" },
        { 22, &SampleRateType::instance(), "SampleRate" },
        { 23, &BytesType::instance(), "Bytes" },
        { 24, &PrettyBoolType::instance(), "PrettyBool" },
        { 25, &CaseInsensitiveStringType::instance(), "CaseInsensitiveString" },
        { 26, &LimitedInsensitiveStringType::instance(), "LimitedInsensitiveString" },
        { 27, &WhitespaceInsensitiveStringType::instance(), "WhiteSpaceInsensitiveString" },
        { 28, &AtomicStringType::instance(), "AtomicString" },
        { 29, &TextType::instance(), "Text" },
        { 30, &LimitedTextType::instance(), "LimitedText" },
    };
    const auto& types = Types::instance();
    EXPECT_EQ (31, types.getNumTypes().getValue());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.type, types.getTypeAt (Index (static_cast<int64_t> (c.id))));
        EXPECT_EQ (c.type, types.findTypeByName (c.name));
        EXPECT_EQ (Id (c.id), types.getIdOf (c.type));
    }
    EXPECT_EQ (nullptr, types.findTypeByName ("Object"));
    // The registered name has a capital S in "WhiteSpace", unlike the class name, and lookups must
    // use that spelling.
    EXPECT_EQ (nullptr, types.findTypeByName ("WhitespaceInsensitiveString"));
    // This type and DateAndTimeType can be used through instance() but are not in the registry, so
    // they have no id and no name there.
    EXPECT_EQ (Id::null, types.getIdOf (&PrettyBoolSelectorType::instance()));
    EXPECT_TRUE (types.getNameOf (&DateAndTimeType::instance()).isEmpty());
}

TEST (SpecialTypes, TimesPrintLocalClockTextAndNothingForZero)
{
    // juce::Time counts months from 0, so 2 is March. The last argument makes it local time, which
    // keeps the expected clock text the same in any time zone.
    const auto millis = juce::Time (2021, 2, 4, 5, 6, 7, 0, true).toMilliseconds();   // 4 March 2021, 05:06:07
    EXPECT_EQ (juce::String ("03/04/21-05:06"), prettyPrintAs<int64_t> (TimeType::instance(), millis));
    EXPECT_EQ (juce::String ("05:06:07"), prettyPrintAs<int64_t> (TimeSecsType::instance(), millis));
    // The wording of the date is left to juce::Time, so the expected text comes from the same
    // call. The check for the year then makes sure it is not empty.
    EXPECT_EQ (juce::Time (millis).toString (true, false), prettyPrintAs<int64_t> (DateType::instance(), millis));
    EXPECT_TRUE (prettyPrintAs<int64_t> (DateType::instance(), millis).contains ("2021"));
    EXPECT_TRUE (prettyPrintAs<int64_t> (DateAndTimeType::instance(), millis).startsWith (juce::Time (millis).toString (true, false) + "-"));
    // Zero stands for no time, so these print nothing rather than a date at the 1970 epoch.
    for (const Type* type : { static_cast<const Type*> (&TimeType::instance()), static_cast<const Type*> (&TimeSecsType::instance()),
                              static_cast<const Type*> (&DateType::instance()), static_cast<const Type*> (&DateAndTimeType::instance()) })
        EXPECT_TRUE (prettyPrintAs<int64_t> (*type, 0).isEmpty());
}

TEST (SpecialTypes, RelativeTimesPrintPaddedClockFields)
{
    struct Case
    {
        double seconds;
        const char* plain;
        const char* withMillis;
    };
    // Hours appear only once there are some: 65.25 gives 01:05, and 7261 gives 02:01:01. They may
    // outgrow two digits, as 100 does. A negative duration gets one sign in front and its fields
    // come from the absolute value, so -90.5 is 1 minute, 30 seconds and 500 ms. 1.001 has no
    // exact binary form, so simply cutting off the fraction could yield 000 instead of 001.
    const Case cases[] = {
        { 0.0, "", "" },
        { 5.0, "00:05", "00:05:000" },
        { 65.25, "01:05", "01:05:250" },
        { 1.001, "00:01", "00:01:001" },
        { 3600.0 * 2 + 61, "02:01:01", "02:01:01:000" },
        { 3600.0 * 100, "100:00:00", "100:00:00:000" },
        { -90.5, "-01:30", "-01:30:500" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (juce::String (c.plain), prettyPrintAs<double> (RelativeTimeType::instance(), c.seconds));
        EXPECT_EQ (juce::String (c.withMillis), prettyPrintAs<double> (RelativeTimeMsecType::instance(), c.seconds));
    }
}

TEST (SpecialTypes, SampleRatesAndBytesPrintWithUnits)
{
    EXPECT_EQ (juce::String ("N/A"), prettyPrintAs<double> (SampleRateType::instance(), 0.0));
    EXPECT_EQ (juce::String ("N/A"), prettyPrintAs<double> (SampleRateType::instance(), -44100.0));
    // The number is formatted by juce::String here too, so the test fixes the unit but not the
    // count of decimals.
    EXPECT_EQ (juce::String (44100.0) + " Hz", prettyPrintAs<double> (SampleRateType::instance(), 44100.0));
    // 1536 is one and a half times 1024, so it needs a fraction in the larger unit. Its exact
    // wording belongs to describeSizeInBytes.
    EXPECT_EQ (kelt::describeSizeInBytes (1536), prettyPrintAs<int64_t> (BytesType::instance(), 1536));
    EXPECT_TRUE (prettyPrintAs<int64_t> (BytesType::instance(), 0).isEmpty());
}

TEST (SpecialTypes, KeepTheTextFormAndSearchOfTheirBase)
{
    Value read;
    // Stops on failure, because the lines below use the type and payload that only a successful
    // read puts into the value.
    ASSERT_TRUE (fromValueText (BytesType::instance(), "1536", read));
    EXPECT_EQ (&BytesType::instance(), read.getType());
    EXPECT_EQ (1536, read.getInt64());
    EXPECT_EQ (juce::String ("1536"), read.getType()->toText (read.getPayload()));
    // The stored text "1536" does not end in "KB", so a match shows that the search looks at the
    // printed form.
    EXPECT_TRUE (read.getType()->matches (read.getPayload(), TextSearch ("KB", TextSearch::endsWith, true, false)));
}

TEST (SpecialTypes, InputStreamsAreSharedByCopiesAndDeletedWithTheLast)
{
    struct Stream : juce::MemoryInputStream
    {
        explicit Stream (bool& deletedFlag) : juce::MemoryInputStream (nullptr, 0, false), deleted (deletedFlag) {}
        ~Stream() override { deleted = true; }
        bool& deleted;
    };
    // Declared outside the block because the streams write to these flags when deleted, the second
    // one as the block ends.
    bool firstDeleted = false, secondDeleted = false;
    {
        Value value;
        value.set (std::make_unique<Stream> (firstDeleted));
        // Kept on the heap so that the copy can be destroyed at a chosen moment, before the value
        // it came from.
        auto copy = std::make_unique<Value> (value);
        // The value lets go of the first stream here, but the copy still holds it, so it is
        // deleted only at copy.reset().
        value.set (std::make_unique<Stream> (secondDeleted));
        EXPECT_FALSE (firstDeleted);
        copy.reset();
        EXPECT_TRUE (firstDeleted);
        EXPECT_FALSE (secondDeleted);
        EXPECT_FALSE (value.getType()->isSerializable (value.getPayload()));
    }
    EXPECT_TRUE (secondDeleted);
}
