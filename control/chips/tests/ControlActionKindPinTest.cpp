/*
 * Runs the same checks over each kind pin class listed in one table, then adds two tests outside
 * the table. A row gives a factory, the argument type and the kinds the pin must offer, and the
 * parameterised tests compare a fresh pin with its row. They cover selection by name, by kind
 * number and by copying from another pin. An unoffered name is refused and changes nothing,
 * whereas an unoffered number clears the selection.
 */
#include "control/chips/ControlActionKindPin.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace control
{
namespace action_kind_pin_tests
{
using A = ControlAction;

// The kinds must not be empty, because the tests call front() and back() on them. Their order
// counts too: the first is the expected default and the others are compared index by index.
struct KindPinCase
{
    const char* pinClass;
    std::function<ControlActionKindPin*()> make;
    int32_t argumentType;
    std::vector<int32_t> kinds;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// of a failing test.
void PrintTo (const KindPinCase& c, std::ostream* os)
{
    *os << c.pinClass << "ActionKindPin";
}

// The returned factory hands over a new pin that the caller owns, so each call site wraps it in a
// unique_ptr.
template <typename Pin>
std::function<ControlActionKindPin*()> maker()
{
    return [] { return new Pin (nullptr); };
}

const KindPinCase kindPinCases[] = {
    { "Nullary", maker<NullaryActionKindPin>(), -1, { A::Trigger, A::Reset, A::Min, A::Max, A::ToggleLogic } },
    { "Logic", maker<LogicActionKindPin>(), 1, { A::SetLogic } },
    { "Integer", maker<IntegerActionKindPin>(), 2, { A::SetInteger, A::AddInteger } },
    { "Normal", maker<NormalActionKindPin>(), 3, { A::SetNormal, A::AddNormal, A::SubNormal, A::SetNormalTakeOver } },
    { "Polar", maker<PolarActionKindPin>(), 4, { A::SetPolar, A::AddPolar } },
    { "Real", maker<RealActionKindPin>(), 5, { A::SetReal, A::AddReal } },
    { "Scratch", maker<ScratchActionKindPin>(), 6, { A::SetScratch } },
    { "Modifier", maker<ModifierActionKindPin>(), 8, { A::SetModifier, A::ToggleModifier } },
};

class ControlActionKindPinTest : public ::testing::TestWithParam<KindPinCase>
{
protected:
    std::unique_ptr<ControlActionKindPin> pin { GetParam().make() };
};

TEST_P (ControlActionKindPinTest, OffersTheKindsTakingItsArgumentTypeInKindOrder)
{
    const auto& c = GetParam();
    EXPECT_EQ (pin->getArgumentType(), c.argumentType);
    ASSERT_EQ (pin->getItemCount(), (int) c.kinds.size());
    for (int i = 0; i < pin->getItemCount(); ++i)
        EXPECT_EQ (pin->getItem (i), A::kindName (c.kinds[(size_t) i]));

    EXPECT_EQ (pin->defaultString(), A::kindName (c.kinds.front()));
    EXPECT_EQ (pin->getKind(), c.kinds.front()) << "the first kind is selected from the start";
    EXPECT_EQ (mapping::pinText (*pin), A::kindName (c.kinds.front()));
}

TEST_P (ControlActionKindPinTest, ReadsItsOwnKindNamesAndRefusesEveryOther)
{
    const auto& c = GetParam();
    for (int32_t kind = 0; kind < A::numKinds; ++kind)
    {
        const auto offered = std::find (c.kinds.begin(), c.kinds.end(), kind) != c.kinds.end();
        // Starting from the last kind each time makes a refusal visible. An Integer pin is put on
        // AddInteger; the name of SetInteger moves it, while the name of Trigger must leave it on
        // AddInteger.
        pin->setKind (c.kinds.back());

        EXPECT_EQ (pin->setFromString (A::kindName (kind), false), offered) << A::kindName (kind);
        EXPECT_EQ (pin->getKind(), offered ? kind : c.kinds.back()) << A::kindName (kind) << ": a refused name changes nothing";
        EXPECT_EQ (pin->offers (kind), offered);
    }

    EXPECT_TRUE (pin->setFromString ("", false)) << "the empty text selects the first kind";
    EXPECT_EQ (pin->getKind(), c.kinds.front());
}

TEST_P (ControlActionKindPinTest, ConnectsToEveryKindPinAndPassesTheKindByNumber)
{
    const auto& c = GetParam();
    NormalActionKindPin normal (nullptr);
    NullaryActionKindPin nullary (nullptr);
    mapping::EnumPin plainEnumeration (nullptr);

    EXPECT_TRUE (pin->canConnect (normal));
    EXPECT_TRUE (pin->canConnect (nullary));
    EXPECT_FALSE (pin->canConnect (plainEnumeration)) << "an enumeration that is no kind pin";
    EXPECT_FALSE (pin->copyFrom (plainEnumeration));

    for (auto kind : c.kinds)
    {
        std::unique_ptr<ControlActionKindPin> source (c.make());
        source->setKind (kind);
        pin->setKind (c.kinds.front());
        EXPECT_TRUE (pin->copyFrom (*source));
        EXPECT_EQ (pin->getKind(), kind);
    }

    // A kind the pin does not offer leaves it without a selection.
    normal.setKind (c.argumentType == ControlValue::Normal ? A::SubNormal : A::AddNormal);
    // The copy reports success even when the kind is not offered. An Integer pin copying AddNormal
    // returns true and ends on NoKind; only the Normal pin, given SubNormal, keeps the kind.
    EXPECT_TRUE (pin->copyFrom (normal));
    EXPECT_EQ (pin->getKind(), c.argumentType == ControlValue::Normal ? A::SubNormal : A::NoKind);
}

// The suffix becomes part of the test name, so pinClass must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (EveryKindPin, ControlActionKindPinTest, ::testing::ValuesIn (kindPinCases),
                          [] (const auto& info) { return std::string (info.param.pinClass); });

// This suite name differs from the fixture's because GoogleTest does not allow plain and fixture
// tests to share one suite.
TEST (ControlActionKindPin, NoPinOffersSetString)
{
    for (const auto& c : kindPinCases)
    {
        std::unique_ptr<ControlActionKindPin> pin (c.make());
        EXPECT_FALSE (pin->offers (A::SetString)) << c.pinClass;
    }
}

TEST (ControlActionKindPin, SetKindPropagatesAndPassesToConnectedPinsByNumber)
{
    IntegerActionKindPin source (nullptr), destination (nullptr);
    source.setOutput();
    destination.setInput();
    ASSERT_TRUE (source.connect (&destination));

    source.setKind (A::AddInteger);
    EXPECT_EQ (destination.getKind(), A::AddInteger);

    // An Integer pin does not offer SetNormal, so the source drops to NoKind and the connected pin
    // follows. Having no selection still converts to text successfully, as an empty string that
    // replaces the old content.
    source.setKind (A::SetNormal);
    EXPECT_EQ (source.getKind(), A::NoKind);
    EXPECT_EQ (destination.getKind(), A::NoKind);
    juce::String text ("unchanged");
    EXPECT_TRUE (source.toString (text));
    EXPECT_EQ (text, "");
}
} // namespace action_kind_pin_tests
} // namespace control
