#include "foundation/trelm/BuiltinTypes.h"
#include "ui_kit/editors/PrettyBoolEditors.h"
#include "ui_kit/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

using core::Ref;
using editor_testing::Counts;
using trelm::Value;
using trelm::ValuePayload;

namespace
{
// Stand in for the two pretty truth types, which hand themselves to their editors.
struct TruthType : trelm::BuiltinType<bool>
{
    bool isLogic (const ValuePayload&) const override { return true; }
    bool getLogic (const ValuePayload& p) const override { return p.get<bool>(); }
    void setLogic (ValuePayload& p, bool on) const override { p.set<bool> (on); }
};
// Selector and Pretty inherit the same behaviour and differ just in identity, so a refusal between
// them cannot come from how they store or read the bool.
struct Selector : TruthType
{
    static const Selector& instance() { static const Selector t; return t; }
};
struct Pretty : TruthType
{
    static const Pretty& instance() { static const Pretty t; return t; }
};

Ref<Value> truth (const trelm::Type& type, bool b)
{
    ValuePayload p;
    p.set<bool> (b);
    return Ref<Value> (new Value (type, p));
}
} // namespace

TEST (PrettyBoolSelector, ShowsNoOrYesWithoutWritingBack)
{
    trelm::PrettyBoolSelectorEditor selector (Selector::instance());
    auto value = truth (Selector::instance(), false);
    Counts counts;
    value->addValueListener (&counts);
    ASSERT_TRUE (selector.edit (value));
    EXPECT_EQ (selector.getText(), "No");
    // The listener was added before edit, so this covers the binding itself.
    EXPECT_EQ (counts.changes, 0);

    selector.stopEditing();
    // JUCE reserves id 0 for "nothing selected", so No and Yes have the ids 1 and 2. Binding again
    // must bring back 1 for false.
    EXPECT_EQ (selector.getSelectedId(), 0);
    selector.edit (value);
    EXPECT_EQ (selector.getSelectedId(), 1);
    value->removeValueListener (&counts);
}

TEST (PrettyBoolSelector, ChoosingYesWritesTrueAndTellsEachListenerOnce)
{
    trelm::PrettyBoolSelectorEditor selector (Selector::instance());
    auto value = truth (Selector::instance(), false);
    Counts counts;
    selector.edit (value);
    // Added after edit, so the counts start with the user's choice.
    value->addValueListener (&counts);
    selector.addEditorListener (&counts);

    // The synchronous notification runs the commit inside this call, so no flush is needed before
    // the checks.
    selector.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (value->getPayload().getBool());
    EXPECT_EQ (counts.changes, 1);
    EXPECT_EQ (counts.typeChanges, 0);
    EXPECT_EQ (counts.finished, 1);
    value->removeValueListener (&counts);
    selector.removeEditorListener (&counts);
}

TEST (PrettyBoolEditors, EachRefusesTheOtherTruthTypes)
{
    trelm::PrettyBoolSelectorEditor selector (Selector::instance());
    trelm::PrettyBoolEditor toggle (Pretty::instance());
    EXPECT_FALSE (selector.edit (truth (Pretty::instance(), true)));
    // A plain truth value holds a bool as well, but its type is not the selector's.
    EXPECT_FALSE (selector.edit (Ref<Value> (new Value (true))));
    EXPECT_FALSE (toggle.edit (truth (Selector::instance(), true)));
    EXPECT_TRUE (toggle.edit (truth (Pretty::instance(), true)));
    EXPECT_TRUE (toggle.getToggleState());
}
