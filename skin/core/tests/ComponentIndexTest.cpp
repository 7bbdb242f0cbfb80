/*
 * Exercises the lookup from address texts to the components listed under them, held as one index
 * for canonical texts and one for aliases. Adding sorts each text into one of the two by its form.
 * Rebinding then asks a translator for each alias's address, moves the members to the canonical
 * index and hands the old and new text to a setter that rewrites the components' bindings. Removal
 * takes a component out again, either under the literal text alone or under its resolved forms
 * too. The rebinding tests share a fixture with a small alias table, both indices and two
 * components, and a log of setter calls that is emptied before each test.
 */
#include "skin/core/ComponentIndex.h"

#include "control/aliases/AliasTranslator.h"

#include <gtest/gtest.h>

#include <map>

namespace sorvane_component_index_test
{
using sorvane::ComponentTextIndex;

// The first two aliases are in the translator's table below. The third is left out of it, so it
// stays unresolved until a test adds a target for it.
const juce::String focusAlias ("fam(FocusedPad)[0x1].Focus");
const juce::String mediaAlias ("fam(FocusedPad)[0x1].MediaName");
const juce::String unknownAlias ("fam(NoSuchPad)[0x1].Focus");
const juce::String focusTarget ("@app[0x12]");
const juce::String mediaTarget ("@app[0x1]");

// Parses a text and prints it back, which gives the spelling that rebinding files members under.
// Tests compare with this instead of the literal, so they hold even if the two are spelled
// differently. A text that does not parse fails the test but does not stop it.
juce::String canonicalOf (const juce::String& text)
{
    control::ControlAddress address;
    EXPECT_TRUE (address.fromString (text)) << text;
    return address.toString();
}

/** An alias registry that knows a fixed table of aliases. */
class TableTranslator : public control::AliasTranslator
{
public:
    std::map<juce::String, juce::String> aliases { { focusAlias, focusTarget }, { mediaAlias, mediaTarget } };

    // A known alias is swapped for its target before parsing. Any other text is parsed as it
    // stands, so a canonical text resolves to itself, and the outcome for an unknown alias rests
    // on the address parser alone.
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        auto it = aliases.find (text);
        return address.fromString (it != aliases.end() ? it->second : text);
    }

    // The reverse lookup compares parsed addresses, not texts, so the spelling of a target does
    // not matter. If two aliases share an address, the first in map order is returned; an address
    // without an alias gives an empty text.
    juce::String addressToText (const control::ControlAddress& address) override
    {
        for (auto& [alias, target] : aliases)
        {
            control::ControlAddress known;
            if (known.fromString (target) && known == address)
                return alias;
        }
        return {};
    }
};

// A component with bindings for the setters to rewrite. The ancestor search tested at the end
// counts it as a layout component, while a plain juce::Component is passed over.
struct BoundComponent : juce::Component, sorvane::ControlBindingHolder
{
    sorvane::ControlBindings bindings;
    sorvane::ControlBindings& getControlBindings() override { return bindings; }
};

// Gives an empty vector both for a text with no entry and for an entry without members. Tests that
// must tell the two apart ask the index itself through contains or find.
std::vector<juce::Component*> membersOf (const ComponentTextIndex& index, const juce::String& text)
{
    auto* members = index.find (text);
    return members != nullptr ? *members : std::vector<juce::Component*> {};
}

struct SetterCall
{
    juce::Component* component;
    juce::String oldText, newText;
};

// The recording setter is a free function with no object to write to, so its log has to live at
// namespace scope.
std::vector<SetterCall> setterCalls;

// Logs the call and then does the click setter's work, so one rebinding can be checked both for
// the calls made and for the text stored.
void recordingSetter (juce::Component& component, const juce::String& oldText, const juce::String& newText)
{
    setterCalls.push_back ({ &component, oldText, newText });
    sorvane::setClickAddress (component, oldText, newText);
}

class ComponentIndexRebinding : public ::testing::Test
{
protected:
    // The log outlives each test; without this, calls from an earlier test would upset the checks
    // on its size.
    void SetUp() override { setterCalls.clear(); }

    // A new fixture object is built for each test, so an alias that one test adds to the table
    // does not reach the next.
    TableTranslator translator;
    ComponentTextIndex canonicalIndex, aliasIndex;
    BoundComponent first, second;
};

// --- where an address text is listed -------------------------------------------------

struct PlacementCase
{
    // Becomes part of the test's name, so it must be unique within the suite and free of spaces
    // and punctuation.
    const char* name;
    juce::String text;
    // Both flags false means that the text is listed nowhere.
    bool inCanonical;
    bool inAlias;
};

class AddressTextPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

// The sizes of both indices are checked as well as the members, so a text that lands in the right
// index and also in the wrong one still fails.
TEST_P (AddressTextPlacement, CanonicalTextsAndAliasesGoToTheirOwnIndexAndTemplatesNowhere)
{
    const auto& c = GetParam();
    ComponentTextIndex canonicalIndex, aliasIndex;
    juce::Component component;

    sorvane::addAddressText (&component, c.text, canonicalIndex, aliasIndex);

    EXPECT_EQ (canonicalIndex.size(), c.inCanonical ? 1u : 0u);
    EXPECT_EQ (aliasIndex.size(), c.inAlias ? 1u : 0u);
    if (c.inCanonical)
    {
        EXPECT_EQ (membersOf (canonicalIndex, c.text), std::vector<juce::Component*> { &component });
    }
    if (c.inAlias)
    {
        EXPECT_EQ (membersOf (aliasIndex, c.text), std::vector<juce::Component*> { &component });
    }
}

// Adding gets no translator, so it can sort only by the text itself. The texts starting with "@"
// go to the canonical index, "@nil" included, and the plain "fam(" text goes to the alias index. A
// "{{" placeholder keeps a text of either form out of both, as does an empty text.
INSTANTIATE_TEST_SUITE_P (
    Texts, AddressTextPlacement,
    ::testing::Values (PlacementCase { "Alias", focusAlias, false, true },
                       PlacementCase { "Canonical", focusTarget, true, false },
                       PlacementCase { "InvalidCanonical", "@nil", true, false },
                       PlacementCase { "TemplatedAlias", "fam({{pad}})[0x1].Focus", false, false },
                       PlacementCase { "TemplatedCanonical", "@app[{{command}}]", false, false },
                       PlacementCase { "Empty", "", false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ComponentIndexAdding, AddressTextListSkipsTemplatesAndKeepsListOrder)
{
    ComponentTextIndex canonicalIndex, aliasIndex;
    juce::Component component;

    // Five texts go in and three are listed: the template and the empty text are dropped, which
    // leaves one canonical entry and two alias entries.
    sorvane::addAddressTexts (&component, { focusAlias, "{{x}}", focusTarget, mediaAlias, "" }, canonicalIndex, aliasIndex);

    EXPECT_EQ (canonicalIndex.size(), 1u);
    EXPECT_EQ (aliasIndex.size(), 2u);
    EXPECT_TRUE (canonicalIndex.contains (focusTarget));
    EXPECT_TRUE (aliasIndex.contains (focusAlias));
    EXPECT_TRUE (aliasIndex.contains (mediaAlias));
    EXPECT_FALSE (aliasIndex.contains ("{{x}}"));
}

// Adding does not look for duplicates, but removal takes out every occurrence. The list grows to
// component, component, other, and one removal leaves only other.
TEST (ComponentIndexAdding, SameComponentTwiceIsListedTwiceAndOneRemovalTakesBoth)
{
    ComponentTextIndex index;
    juce::Component component, other;

    sorvane::addToTextIndex (&component, juce::String ("padTitle"), index);
    sorvane::addToTextIndex (&component, juce::String ("padTitle"), index);
    EXPECT_EQ (membersOf (index, "padTitle"), (std::vector<juce::Component*> { &component, &component }));

    sorvane::addToTextIndex (&other, juce::String ("padTitle"), index);
    // The null translator and the false flag keep the removal to this literal text, with no search
    // under resolved forms.
    sorvane::removeFromTextIndex (nullptr, &component, juce::String ("padTitle"), index, false);
    EXPECT_EQ (membersOf (index, "padTitle"), std::vector<juce::Component*> { &other });
}

// --- removal --------------------------------------------------------------------------

TEST (ComponentIndexRemoval, SoleMemberTakesItsEntryWithIt)
{
    ComponentTextIndex index;
    juce::Component component;

    sorvane::addToTextIndex (&component, juce::String ("knob"), index);
    sorvane::removeFromTextIndex (nullptr, &component, juce::String ("knob"), index, false);

    EXPECT_FALSE (index.contains ("knob"));
    EXPECT_TRUE (index.isEmpty());
}

// An entry is erased only when its sole member is removed. Here the list holds the same component
// twice, so one removal takes it from two members to none and the key remains. Code that calls
// find must therefore expect an empty list as well as null.
TEST (ComponentIndexRemoval, EntryThatHeldSeveralMembersStaysEvenWhenEmptied)
{
    ComponentTextIndex index;
    juce::Component component;

    sorvane::addToTextIndex (&component, juce::String ("knob"), index);
    sorvane::addToTextIndex (&component, juce::String ("knob"), index);
    sorvane::removeFromTextIndex (nullptr, &component, juce::String ("knob"), index, false);

    // Stops the test here if the entry is gone, since the next line dereferences what find
    // returns.
    ASSERT_TRUE (index.contains ("knob"));
    EXPECT_TRUE (index.find ("knob")->empty());
}

TEST (ComponentIndexRemoval, RemovingAnUnlistedMemberOrTextChangesNothing)
{
    ComponentTextIndex index;
    juce::Component listed, stranger;

    sorvane::addToTextIndex (&listed, juce::String ("knob"), index);
    // The entry has exactly one member, and it is not the one being removed. A removal that erased
    // single-member entries without comparing the member would lose the listed component here.
    sorvane::removeFromTextIndex (nullptr, &stranger, juce::String ("knob"), index, false);
    sorvane::removeFromTextIndex (nullptr, &listed, juce::String ("fader"), index, false);

    EXPECT_EQ (membersOf (index, "knob"), std::vector<juce::Component*> { &listed });
}

// --- rebinding ------------------------------------------------------------------------

TEST_F (ComponentIndexRebinding, ResolvedAliasMovesToItsCanonicalTextAndRewritesTheStoredText)
{
    // The binding is set to the same alias the component is listed under, so the last check shows
    // the setter replacing it.
    first.bindings.clickAddress = focusAlias;
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);

    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &sorvane::setClickAddress);

    const auto target = canonicalOf (focusTarget);
    EXPECT_FALSE (aliasIndex.contains (focusAlias));
    EXPECT_TRUE (aliasIndex.isEmpty());
    EXPECT_EQ (membersOf (canonicalIndex, target), std::vector<juce::Component*> { &first });
    EXPECT_EQ (first.bindings.clickAddress, target);
}

// The alias must stay in both places: it is still the text the component is listed under, and a
// later rebinding needs the entry to try again.
TEST_F (ComponentIndexRebinding, UnresolvedAliasStaysAndNoSetterIsCalled)
{
    first.bindings.clickAddress = unknownAlias;
    sorvane::addAddressText (&first, unknownAlias, canonicalIndex, aliasIndex);

    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &recordingSetter);

    EXPECT_TRUE (setterCalls.empty());
    EXPECT_TRUE (canonicalIndex.isEmpty());
    EXPECT_EQ (membersOf (aliasIndex, unknownAlias), std::vector<juce::Component*> { &first });
    EXPECT_EQ (first.bindings.clickAddress, unknownAlias);
}

// A null translator is accepted and resolves nothing, even for an alias that the table knows.
TEST_F (ComponentIndexRebinding, WithoutTranslatorNothingResolves)
{
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);

    sorvane::rebindAliases (nullptr, aliasIndex, canonicalIndex, &recordingSetter);

    EXPECT_TRUE (setterCalls.empty());
    EXPECT_EQ (membersOf (aliasIndex, focusAlias), std::vector<juce::Component*> { &first });
}

TEST_F (ComponentIndexRebinding, AliasThatResolvesLaterIsBoundByTheLaterRebinding)
{
    sorvane::addAddressText (&first, unknownAlias, canonicalIndex, aliasIndex);
    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &recordingSetter);
    ASSERT_TRUE (aliasIndex.contains (unknownAlias));

    // The alias gains a target between the two passes, so the second pass can bind what the first
    // one kept. The component's binding was never set by the test, so the click address checked
    // below comes from the setter alone, which stores the new text without needing to find the old
    // one.
    translator.aliases[unknownAlias] = mediaTarget;
    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &recordingSetter);

    EXPECT_TRUE (aliasIndex.isEmpty());
    EXPECT_EQ (membersOf (canonicalIndex, canonicalOf (mediaTarget)), std::vector<juce::Component*> { &first });
    EXPECT_EQ (first.bindings.clickAddress, canonicalOf (mediaTarget));
}

// The canonical entry already holds second, and rebinding appends first behind it. The setter then
// runs for the whole merged list, not just for the member that moved, so second is told about an
// alias it never stored. A setter must therefore cope with a component whose binding does not hold
// the old text.
TEST_F (ComponentIndexRebinding, MembersAlreadyBoundComeFirstAndEveryMemberHearsTheSetter)
{
    const auto target = canonicalOf (focusTarget);
    second.bindings.clickAddress = target;
    sorvane::addAddressText (&second, target, canonicalIndex, aliasIndex);
    first.bindings.clickAddress = focusAlias;
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);

    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &recordingSetter);

    EXPECT_EQ (membersOf (canonicalIndex, target), (std::vector<juce::Component*> { &second, &first }));
    // An assertion rather than an expectation, because the next lines index into the log.
    ASSERT_EQ (setterCalls.size(), 2u);
    EXPECT_EQ (setterCalls[0].component, &second);
    EXPECT_EQ (setterCalls[1].component, &first);
    for (auto& call : setterCalls)
    {
        EXPECT_EQ (call.oldText, focusAlias);
        EXPECT_EQ (call.newText, target);
    }
    EXPECT_EQ (first.bindings.clickAddress, target);
    EXPECT_EQ (second.bindings.clickAddress, target);
}

// After rebinding, the canonical entry holds first and second, while the caller still knows only
// the alias. Removal has to resolve the alias through the translator to find the entry, and must
// take out first alone.
TEST_F (ComponentIndexRebinding, RemovalWithResolvedFormsFindsARebindComponentUnderItsCanonicalText)
{
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);
    sorvane::addAddressText (&second, focusAlias, canonicalIndex, aliasIndex);
    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &sorvane::setInputAddress);

    // The component still names the alias it was registered under.
    sorvane::removeAddressTexts (&translator, &first, { focusAlias }, canonicalIndex);

    EXPECT_EQ (membersOf (canonicalIndex, canonicalOf (focusTarget)), std::vector<juce::Component*> { &second });
}

TEST_F (ComponentIndexRebinding, RemovalWithoutResolvedFormsLeavesTheCanonicalListing)
{
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);
    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &sorvane::setInputAddress);

    // With the flag false, the translator is not used even though one is passed. The canonical
    // index has no entry under the alias itself, so nothing is removed.
    sorvane::removeFromTextIndex (&translator, &first, focusAlias, canonicalIndex, false);

    EXPECT_EQ (membersOf (canonicalIndex, canonicalOf (focusTarget)), std::vector<juce::Component*> { &first });
}

// The opposite direction to the removal above: the caller has the canonical text and the index
// holds the alias. This is the case the translator's addressToText serves, by leading from an
// address back to its alias. No rebinding runs here, so the component is still in the alias index
// when the removal starts.
TEST_F (ComponentIndexRebinding, RemovalWithResolvedFormsAlsoClearsTheAliasNameOfACanonicalText)
{
    sorvane::addAddressText (&first, focusAlias, canonicalIndex, aliasIndex);

    // Registered under the alias, unregistered by the canonical text it resolves to.
    sorvane::removeAddressTexts (&translator, &first, { focusTarget }, aliasIndex);

    EXPECT_TRUE (aliasIndex.isEmpty());
}

// --- texts of one hash -----------------------------------------------------------------

TEST (ComponentIndexHash, TextHashIsThirtyOneTimesPlusCodePoint)
{
    // The hash starts at 0 and each code point c turns h into h * 31 + c. Exact values are pinned
    // because the collision tests below pick their texts by this formula.
    EXPECT_EQ (ComponentTextIndex::hashText (""), 0u);
    EXPECT_EQ (ComponentTextIndex::hashText ("a"), 97u);
    EXPECT_EQ (ComponentTextIndex::hashText ("Aa"), 65u * 31u + 97u);
    // Step by step the hash is 104, 3325, 103183, 3198781 and 99162322.
    EXPECT_EQ (ComponentTextIndex::hashText ("hello"), 99162322u);
    // Code points, not UTF-16 units.
    EXPECT_EQ (ComponentTextIndex::hashText (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"))), 0x1F600u);
}

TEST (ComponentIndexHash, TextsOfOneHashStayApart)
{
    // "Aa" gives 65 * 31 + 97 = 2112 and "BB" gives 66 * 31 + 66 = 2112. The text before and after
    // the pair is the same in both, so the whole texts share one hash too, and only comparing the
    // texts themselves can keep the entries apart.
    const juce::String padA ("fam(Aa)[0x1].Focus"), padB ("fam(BB)[0x1].Focus");
    // If the hash formula changed, the rest of the test could pass without any collision taking
    // place, so it stops here instead.
    ASSERT_EQ (ComponentTextIndex::hashText (padA), ComponentTextIndex::hashText (padB));

    ComponentTextIndex canonicalIndex, aliasIndex;
    juce::Component a, b;
    sorvane::addAddressText (&a, padA, canonicalIndex, aliasIndex);
    sorvane::addAddressText (&b, padB, canonicalIndex, aliasIndex);

    EXPECT_EQ (aliasIndex.size(), 2u);
    EXPECT_EQ (membersOf (aliasIndex, padA), std::vector<juce::Component*> { &a });
    EXPECT_EQ (membersOf (aliasIndex, padB), std::vector<juce::Component*> { &b });

    sorvane::removeFromTextIndex (nullptr, &a, padA, aliasIndex, false);
    EXPECT_FALSE (aliasIndex.contains (padA));
    EXPECT_EQ (membersOf (aliasIndex, padB), std::vector<juce::Component*> { &b });

    // Removing under one text never touches a listing under the other.
    sorvane::removeFromTextIndex (nullptr, &b, padA, aliasIndex, false);
    EXPECT_EQ (membersOf (aliasIndex, padB), std::vector<juce::Component*> { &b });
}

TEST_F (ComponentIndexRebinding, RebindingOneOfTwoTextsOfOneHashLeavesTheOther)
{
    const juce::String padA ("fam(Aa)[0x1].Focus"), padB ("fam(BB)[0x1].Focus");
    ASSERT_EQ (ComponentTextIndex::hashText (padA), ComponentTextIndex::hashText (padB));
    // Only padA gets a target. A rebinding that matched entries by hash alone could move or erase
    // padB's entry along with it.
    translator.aliases[padA] = focusTarget;

    first.bindings.clickAddress = padA;
    second.bindings.clickAddress = padB;
    sorvane::addAddressText (&first, padA, canonicalIndex, aliasIndex);
    sorvane::addAddressText (&second, padB, canonicalIndex, aliasIndex);

    sorvane::rebindAliases (&translator, aliasIndex, canonicalIndex, &recordingSetter);

    EXPECT_EQ (membersOf (canonicalIndex, canonicalOf (focusTarget)), std::vector<juce::Component*> { &first });
    EXPECT_FALSE (aliasIndex.contains (padA));
    EXPECT_EQ (membersOf (aliasIndex, padB), std::vector<juce::Component*> { &second });
    ASSERT_EQ (setterCalls.size(), 1u);
    EXPECT_EQ (setterCalls[0].component, &first);
    EXPECT_EQ (second.bindings.clickAddress, padB);
}

// --- address setters ------------------------------------------------------------------

struct InputSetterCase
{
    const char* name;
    // The whole list before and after a single call that replaces "alias" with "@app[0x1]".
    juce::StringArray before;
    juce::StringArray after;
};

class InputAddressSetter : public ::testing::TestWithParam<InputSetterCase>
{
};

// Equal entries are replaced where they stand, so the order and length of the list are kept. Only
// when there is none is the new text appended, and then only if the list does not hold it already.
TEST_P (InputAddressSetter, ReplacesEqualEntriesOrAddsTheNewTextOnce)
{
    const auto& c = GetParam();
    BoundComponent component;
    component.bindings.inputAddresses = c.before;

    sorvane::setInputAddress (component, "alias", "@app[0x1]");

    EXPECT_EQ (component.bindings.inputAddresses, c.after);
}

// In the second case alias, x, alias becomes @app[0x1], x, @app[0x1]: replacing can leave the new
// text in the list twice, and the check against duplicates applies to appending only.
INSTANTIATE_TEST_SUITE_P (
    Lists, InputAddressSetter,
    ::testing::Values (InputSetterCase { "ReplacesTheAlias", { "@app[0x2]", "alias" }, { "@app[0x2]", "@app[0x1]" } },
                       InputSetterCase { "ReplacesEveryEqualEntry", { "alias", "x", "alias" }, { "@app[0x1]", "x", "@app[0x1]" } },
                       InputSetterCase { "AddsWhenAbsent", { "@app[0x2]" }, { "@app[0x2]", "@app[0x1]" } },
                       InputSetterCase { "AddsToAnEmptyList", {}, { "@app[0x1]" } },
                       InputSetterCase { "KeepsAnExistingNewText", { "@app[0x1]" }, { "@app[0x1]" } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct SingleSetterCase
{
    const char* name;
    sorvane::AddressSetter setter;
    // A pointer to member, so that one test body can look at whichever binding the setter under
    // test should change.
    juce::String sorvane::ControlBindings::*field;
};

class SingleAddressSetter : public ::testing::TestWithParam<SingleSetterCase>
{
};

// All six single bindings start with the same text and one setter is called. The field named by
// the case must hold the new text and exactly one field may differ from "alias", which together
// show that the other five were left alone.
TEST_P (SingleAddressSetter, StoresTheNewTextInItsOwnBindingOnly)
{
    const auto& c = GetParam();
    BoundComponent component;
    auto& b = component.bindings;
    for (auto* field : { &b.clickAddress, &b.doubleClickAddress, &b.leftButtonDownAddress, &b.leftButtonUpAddress,
                         &b.rightButtonDownAddress, &b.rightButtonUpAddress })
        *field = "alias";

    c.setter (component, "alias", "@app[0x1]");

    EXPECT_EQ (b.*c.field, "@app[0x1]");
    int changed = 0;
    for (auto* field : { &b.clickAddress, &b.doubleClickAddress, &b.leftButtonDownAddress, &b.leftButtonUpAddress,
                         &b.rightButtonDownAddress, &b.rightButtonUpAddress })
        changed += *field != "alias" ? 1 : 0;
    EXPECT_EQ (changed, 1);
    EXPECT_TRUE (b.inputAddresses.isEmpty());
}

// Pairs each setter with the binding it writes. A further single-address binding needs a case here
// and a place in both field lists of the test above, or a setter that writes to it by mistake goes
// unnoticed.
INSTANTIATE_TEST_SUITE_P (
    Kinds, SingleAddressSetter,
    ::testing::Values (SingleSetterCase { "Click", &sorvane::setClickAddress, &sorvane::ControlBindings::clickAddress },
                       SingleSetterCase { "DoubleClick", &sorvane::setDoubleClickAddress, &sorvane::ControlBindings::doubleClickAddress },
                       SingleSetterCase { "LeftButtonDown", &sorvane::setLeftButtonDownAddress, &sorvane::ControlBindings::leftButtonDownAddress },
                       SingleSetterCase { "LeftButtonUp", &sorvane::setLeftButtonUpAddress, &sorvane::ControlBindings::leftButtonUpAddress },
                       SingleSetterCase { "RightButtonDown", &sorvane::setRightButtonDownAddress, &sorvane::ControlBindings::rightButtonDownAddress },
                       SingleSetterCase { "RightButtonUp", &sorvane::setRightButtonUpAddress, &sorvane::ControlBindings::rightButtonUpAddress }),
    [] (const auto& info) { return std::string (info.param.name); });

// --- layout component ancestor -----------------------------------------------------------

TEST (ComponentIndexAncestor, NearestEnclosingLayoutComponentOrNull)
{
    // The tree is outer, plain, inner, widget from the top down, with topLevel outside it.
    // addChildComponent does not take ownership, so all of them can live on the stack.
    BoundComponent outer, inner;
    juce::Component plain, widget, topLevel;
    outer.addChildComponent (plain);
    plain.addChildComponent (inner);
    inner.addChildComponent (widget);

    // Null comes back for a component without a parent, and also for outer, which is a layout
    // component itself but has none above it.
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (&topLevel), nullptr);
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (&outer), nullptr);
    // The search stops at the nearest match, so widget gives inner although outer encloses it as
    // well.
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (&widget), &inner);
    // The component itself does not count; plain components between are passed over.
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (&inner), &outer);
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (&plain), &outer);
    // A null component is accepted and gives null, so a caller need not check first.
    EXPECT_EQ (sorvane::findLayoutComponentAncestor (nullptr), nullptr);
}
} // namespace sorvane_component_index_test
