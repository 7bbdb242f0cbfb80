/*
 * Checks the viewers that show a value and the toggle that edits a truth value, using small test
 * types that differ in the facets they claim. A viewer takes a value when its type has the
 * matching facet, follows later changes and lets go when told to stop; the any-viewer picks the
 * fitting viewer and replaces it when the type changes. Painting, measuring and the making of
 * viewers are checked with the same types, where painting comes before text, and pretty text
 * before plain text.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "testing/MessagePump.h"
#include "ui_kit/editors/LogicValueEditor.h"
#include "ui_kit/editors/ValueViewer.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using core::Ref;
using kit_testing::DefaultStyle;
using trelm::Value;
using trelm::ValuePayload;

namespace
{
// Whole numbers that write "n=<value>"; the variants add facets on top.
struct TextInt : trelm::BuiltinType<int32_t>
{
    bool isSerializable (const ValuePayload&) const override { return true; }
    // The prefix differs from the "#" of prettyPrint, so a test can see which form a viewer chose:
    // 4 gives "n=4" here and "#4" there.
    juce::String toText (const ValuePayload& p) const override { return "n=" + juce::String (p.get<int32_t>()); }
};

struct PrettyInt : TextInt
{
    static const PrettyInt& instance() { static const PrettyInt t; return t; }
    bool isPrettyPrintable (const ValuePayload&) const override { return true; }
    juce::String prettyPrint (const ValuePayload& p) const override { return "#" + juce::String (p.get<int32_t>()); }
};

struct SerialInt : TextInt
{
    // A type of its own without further facets, so it stands for values that have plain text and
    // nothing else.
    static const SerialInt& instance() { static const SerialInt t; return t; }
};

// Presentable and serializable at once: painted in a colour of its own.
struct PaintedInt : TextInt
{
    static const PaintedInt& instance() { static const PaintedInt t; return t; }
    bool isPresentable (const ValuePayload&) const override { return true; }
    void paintInArea (const ValuePayload&, juce::Graphics& g, const juce::Rectangle<int>& area,
                      const juce::Justification&, const trelm::SurfaceStyle&) const override
    {
        g.setColour (juce::Colours::magenta);
        // Fills the whole area it is given, so a clip set by the caller shows up as unpainted
        // pixels.
        g.fillRect (area);
    }
};

// A truth value held as a whole number, for the toggle editor.
struct LogicInt : TextInt
{
    static const LogicInt& instance() { static const LogicInt t; return t; }
    bool isLogic (const ValuePayload&) const override { return true; }
    bool getLogic (const ValuePayload& p) const override { return p.get<int32_t>() != 0; }
    void setLogic (ValuePayload& p, bool on) const override { p.set<int32_t> (on ? 1 : 0); }
};

// Claims none of the facets, so no viewer takes it. The payload is still a real int32_t, so
// copying must carry it over, and there is nothing to free.
struct Mute : trelm::EmptyType
{
    static const Mute& instance() { static const Mute t; return t; }
    void copyPayload (const ValuePayload& s, ValuePayload& d) const override { d.set<int32_t> (s.get<int32_t>()); }
    void destroyPayload (ValuePayload&) const override {}
};

Ref<Value> valueOf (const trelm::Type& type, int32_t n)
{
    ValuePayload p;
    p.set<int32_t> (n);
    return Ref<Value> (new Value (type, p));
}
} // namespace

TEST (ValueViewers, EachViewerTakesOnlyValuesOfItsFacet)
{
    // The plain text viewer also takes PrettyInt and PaintedInt, since they stay serializable; a
    // viewer tests its own facet and does not ask whether a better one exists.
    const struct
    {
        const trelm::Type* type;
        bool presentable, pretty, serializable;
    } cases[] = {
        { &PaintedInt::instance(), true, false, true },
        { &PrettyInt::instance(), false, true, true },
        { &SerialInt::instance(), false, false, true },
        { &Mute::instance(), false, false, false },
    };
    for (const auto& c : cases)
    {
        auto v = valueOf (*c.type, 3);
        trelm::PresentableValueViewer p;
        trelm::PrettyPrintableValueViewer pp;
        trelm::SerializableValueViewer s;
        EXPECT_EQ (p.view (v), c.presentable);
        EXPECT_EQ (pp.view (v), c.pretty);
        EXPECT_EQ (s.view (v), c.serializable);
    }
}

TEST (ValueViewers, APrettyViewerFollowsTheValueAndEmptiesWhenStopped)
{
    trelm::PrettyPrintableValueViewer viewer;
    EXPECT_EQ (viewer.getName(), "PrettyPrintableValueViewer");
    auto v = valueOf (PrettyInt::instance(), 4);
    ASSERT_TRUE (viewer.view (v));
    EXPECT_EQ (viewer.getText(), "#4");
    ValuePayload p;
    p.set<int32_t> (9);
    // Setting the same type with a new number must refresh the text without a second view().
    v->set (PrettyInt::instance(), p);
    EXPECT_EQ (viewer.getText(), "#9");
    viewer.stopViewing();
    EXPECT_EQ (viewer.getText(), "");
    v->set (PrettyInt::instance(), p);
    EXPECT_EQ (viewer.getText(), "");
}

TEST (ValueViewers, PresentableWinsEverywhereOverTheTextForms)
{
    DefaultStyle defaults;
    auto v = valueOf (PaintedInt::instance(), 1);

    trelm::AnyValueViewer any;
    any.setSize (20, 10);
    ASSERT_TRUE (any.view (v));
    EXPECT_EQ (any.getCurrentViewer()->getComponent().getName(), "PresentableValueViewer");
    EXPECT_EQ (any.getCurrentViewer()->getComponent().getBounds(), any.getLocalBounds());

    juce::Image image (juce::Image::ARGB, 20, 10, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        // The type fills 20 pixels across, but only the left 10 are open for painting, so x = 5
        // turns magenta and x = 15 keeps the cleared image's alpha of 0.
        trelm::paintValue (*v, g, { 0, 0, 10, 10 }, { 0, 0, 20, 10 }, defaults.style);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::magenta);
    EXPECT_EQ (image.getPixelAt (15, 5).getAlpha(), 0);

    std::unique_ptr<trelm::ValueViewer> made (trelm::makeViewerFor (*v));
    EXPECT_EQ (made, nullptr); // the type makes no viewer of its own: it paints
    std::unique_ptr<trelm::ValueViewer> pretty (trelm::makeViewerFor (*valueOf (PrettyInt::instance(), 2)));
    EXPECT_NE (dynamic_cast<trelm::PrettyPrintableValueViewer*> (pretty.get()), nullptr);
    std::unique_ptr<trelm::ValueViewer> serial (trelm::makeViewerFor (*valueOf (SerialInt::instance(), 2)));
    EXPECT_NE (dynamic_cast<trelm::SerializableValueViewer*> (serial.get()), nullptr);
    EXPECT_EQ (trelm::makeViewerFor (*valueOf (Mute::instance(), 2)), nullptr);
}

TEST (ValueViewers, TheAnyViewerSwitchesViewerWhenTheTypeChanges)
{
    trelm::AnyValueViewer any;
    auto v = valueOf (SerialInt::instance(), 6);
    ASSERT_TRUE (any.view (v));
    auto* serial = dynamic_cast<trelm::SerializableValueViewer*> (any.getCurrentViewer());
    ASSERT_NE (serial, nullptr);
    EXPECT_EQ (serial->getText(), "n=6");

    ValuePayload p;
    p.set<int32_t> (8);
    v->set (PrettyInt::instance(), p);
    // The current viewer is fetched again, since the change of type replaced the one that serial
    // points to.
    auto* pretty = dynamic_cast<trelm::PrettyPrintableValueViewer*> (any.getCurrentViewer());
    ASSERT_NE (pretty, nullptr);
    EXPECT_EQ (pretty->getText(), "#8");
    EXPECT_EQ (any.getNumChildComponents(), 1);

    v->set (Mute::instance(), p);
    EXPECT_EQ (any.getCurrentViewer(), nullptr);
    EXPECT_EQ (any.getNumChildComponents(), 0);
    any.stopViewing();
}

TEST (ValueViewers, TextViewersMeasureTheirText)
{
    const juce::Font font (14.0f);
    juce::Point<int> size;
    trelm::measureValue (*valueOf (PrettyInt::instance(), 12), font, size);
    // The width is rounded up, so a text of fractional width still fits.
    EXPECT_EQ (size.x, (int) std::ceil (font.getStringWidthFloat ("#12")));
    trelm::measureValue (*valueOf (Mute::instance(), 12), font, size);
    // A value that no viewer can show resets the size to zero; before the call it still held the
    // width of "#12".
    EXPECT_EQ (size, juce::Point<int>());
}

TEST (ValueViewers, APresentableValueIsMeasuredByItsTypesMeasure)
{
    const juce::Font font (14.0f);
    juce::Point<int> size;
    const auto painted = valueOf (PaintedInt::instance(), 12);
    // Without a measure of its own, its text form is measured.
    trelm::measureValue (*painted, font, size);
    EXPECT_EQ (size.x, (int) std::ceil (font.getStringWidthFloat ("n=12")));

    trelm::registerValueMeasure (PaintedInt::instance(), [] (const ValuePayload& p, juce::Point<int>& out) {
        // For the payload 12 this gives 10 * 12 = 120 wide and 7 high.
        out = { 10 * p.get<int32_t>(), 7 };
    });
    trelm::measureValue (*painted, font, size);
    EXPECT_EQ (size, juce::Point<int> (120, 7));
    // The text types keep measuring their text.
    trelm::measureValue (*valueOf (SerialInt::instance(), 5), font, size);
    EXPECT_EQ (size.x, (int) std::ceil (font.getStringWidthFloat ("n=5")));

    // An empty function takes the measure away again, which restores the text width and keeps the
    // registration from reaching later tests.
    trelm::registerValueMeasure (PaintedInt::instance(), {});
    trelm::measureValue (*painted, font, size);
    EXPECT_EQ (size.x, (int) std::ceil (font.getStringWidthFloat ("n=12")));
}

namespace
{
struct ClickCounter : trelm::ValueListener
{
    void valueTypeChanged (Value*) override {}
    void valueChanged (Value*) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (LogicValueEditor, EmptyIsOffAndDisabledAndBindingFollowsTheValue)
{
    trelm::LogicValueEditor editor;
    EXPECT_FALSE (editor.getToggleState());
    EXPECT_FALSE (editor.isEnabled());

    auto v = valueOf (LogicInt::instance(), 1);
    ASSERT_TRUE (editor.edit (v));
    EXPECT_TRUE (editor.getToggleState());
    EXPECT_TRUE (editor.isEnabled());

    ClickCounter counter;
    v->addValueListener (&counter);
    editor.triggerClick(); // delivered as a posted message
    // The click flips the bound 1 to 0 and reaches the value later through the message loop, so
    // the test must pump first.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.changes == 1; }));
    EXPECT_FALSE (v->getLogic());
    EXPECT_EQ (counter.changes, 1);

    v->setLogic (true);
    EXPECT_TRUE (editor.getToggleState());
    // One change came from the click and one from setLogic; a button that wrote its new state back
    // could raise a third.
    EXPECT_EQ (counter.changes, 2); // no echo from the button

    editor.stopEditing();
    EXPECT_FALSE (editor.getToggleState());
    EXPECT_FALSE (editor.isEnabled());
    // Stopping clears the button but must not write its off state to the value.
    EXPECT_TRUE (v->getLogic());
    v->removeValueListener (&counter);
}

TEST (LogicValueEditor, RefusesValuesWithoutTheLogicFacetAndLeavesThemAlone)
{
    trelm::LogicValueEditor editor;
    auto v = valueOf (SerialInt::instance(), 5);
    EXPECT_FALSE (editor.edit (v));
    EXPECT_FALSE (editor.isEnabled());
    // A refused value is not normalised to 0 or 1: it keeps its 5.
    EXPECT_EQ (v->getPayload().get<int32_t>(), 5);
}
