/*
 * Checks that the richer value types get their editors from a registration step, and that the
 * pretty truth type paints itself as expected. A table pairs types with the editor class they
 * should produce, and a helper supplies a payload of the matching kind, so the same checks run
 * over the whole table. Registration is state shared by the process: the first test removes it to
 * see the types bare, and the tests that need editors register them again, so they do not rely on
 * the order of running. The last test paints into an image and reads pixels back.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/StringTypes.h"
#include "foundation/trelm/TypeUserInterface.h"
#include "foundation/trelm/UnitTypes.h"
#include "ui_kit/editors/BytesEditor.h"
#include "ui_kit/editors/DateEditor.h"
#include "ui_kit/editors/PrettyBoolEditors.h"
#include "ui_kit/editors/RelativeTimeEditor.h"
#include "ui_kit/editors/ValueTypeFacets.h"
#include "ui_kit/editors/ValueViewer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace trelm;

namespace
{
struct FacetCase
{
    const char* name;
    // Refers to the type's shared instance, which payloadFor recognises by its address.
    const Type& type;
    std::function<bool (ValueEditor*)> isKitClass;
};

// A null pointer or an editor of an unrelated class gives false; a class derived from EditorClass
// passes too.
template <typename EditorClass>
bool isA (ValueEditor* e)
{
    return dynamic_cast<EditorClass*> (e) != nullptr;
}

const std::vector<FacetCase>& editableTypes()
{
    static const std::vector<FacetCase> cases {
        { "bytes", BytesType::instance(), &isA<BytesEditor> },
        { "date", DateType::instance(), &isA<DateEditor> },
        { "date and time", DateAndTimeType::instance(), &isA<DateAndTimeEditor> },
        { "relative time", RelativeTimeType::instance(), &isA<RelativeTimeEditor> },
        { "relative time msec", RelativeTimeMsecType::instance(), &isA<RelativeTimeEditor> },
        { "pretty bool", PrettyBoolType::instance(), &isA<PrettyBoolEditor> },
        { "pretty bool selector", PrettyBoolSelectorType::instance(), &isA<PrettyBoolSelectorEditor> },
    };
    return cases;
}

// The kind stored must fit the type: true for the two pretty bools, 75.0 for the two relative
// times, and the whole number 1536 for bytes and the dates.
ValuePayload payloadFor (const Type& type)
{
    ValuePayload p;
    if (&type == &PrettyBoolType::instance() || &type == &PrettyBoolSelectorType::instance())
        p.set<bool> (true);
    else if (&type == &RelativeTimeType::instance() || &type == &RelativeTimeMsecType::instance())
        p.set<double> (75.0);
    else
        p.set<int64_t> (1536);
    return p;
}
} // namespace

TEST (ValueTypeFacets, RichTypesHaveNoEditorBeforeTheKitRegistersAndTheKitsEditorAfter)
{
    // Takes away registrations that an earlier test in the same process may have left; otherwise
    // the checks on the bare types would fail.
    for (const auto& c : editableTypes())
        unregisterTypeUserInterface (c.type);

    for (const auto& c : editableTypes())
    {
        SCOPED_TRACE (c.name);
        const auto payload = payloadFor (c.type);
        EXPECT_FALSE (c.type.isEditable (payload));
        EXPECT_EQ (nullptr, c.type.createEditor (payload));
        EXPECT_EQ (nullptr, c.type.createViewer (payload));
        EXPECT_FALSE (c.type.isPresentable (payload));
    }

    kelt::registerValueEditors();

    for (const auto& c : editableTypes())
    {
        SCOPED_TRACE (c.name);
        const auto payload = payloadFor (c.type);
        EXPECT_TRUE (c.type.isEditable (payload));
        std::unique_ptr<ValueEditor> editor (c.type.createEditor (payload));
        ASSERT_NE (nullptr, editor);
        EXPECT_TRUE (c.isKitClass (editor.get()));
        EXPECT_TRUE (c.type.isOwnEditor (payload, *editor));
        EXPECT_EQ (nullptr, editor->getValue().get());

        // The editor made for the type edits values of it.
        core::Ref<Value> value (new Value (c.type, payload));
        EXPECT_TRUE (editor->edit (value));

        // No richer type makes a viewer of its own: the text viewers show them.
        EXPECT_EQ (nullptr, c.type.createViewer (payload));
    }
}

TEST (ValueTypeFacets, OwnEditorTestRefusesEditorsOfOtherTypes)
{
    kelt::registerValueEditors();
    const auto bytes = payloadFor (BytesType::instance());
    std::unique_ptr<ValueEditor> bytesEditor (BytesType::instance().createEditor (bytes));
    const auto seconds = payloadFor (RelativeTimeType::instance());
    std::unique_ptr<ValueEditor> timeEditor (RelativeTimeType::instance().createEditor (seconds));
    ASSERT_NE (nullptr, bytesEditor);
    ASSERT_NE (nullptr, timeEditor);

    EXPECT_FALSE (BytesType::instance().isOwnEditor (bytes, *timeEditor));
    EXPECT_FALSE (RelativeTimeType::instance().isOwnEditor (seconds, *bytesEditor));
    // Both relative time types use RelativeTimeEditor, so the editor made for one counts as the
    // other's own.
    EXPECT_TRUE (RelativeTimeMsecType::instance().isOwnEditor (seconds, *timeEditor));
}

TEST (ValueTypeFacets, RegistrationIsPerExactTypeSoBaseAndPlainTypesStayWithoutEditors)
{
    kelt::registerValueEditors();
    ValuePayload number;
    number.set<int64_t> (5);
    ValuePayload truth;
    truth.set<bool> (true);
    // These take the same int64_t payload as the bytes type, yet the registration for that type
    // gives them nothing.
    EXPECT_EQ (nullptr, Int64Type::instance().createEditor (number));
    EXPECT_EQ (nullptr, TimeType::instance().createEditor (number));
    EXPECT_EQ (nullptr, TimeSecsType::instance().createEditor (number));
    EXPECT_FALSE (BoolType::instance().isEditable (truth));
    EXPECT_FALSE (BoolType::instance().isPresentable (truth));
}

TEST (ValueTypeFacets, ValueEditorFactoryGoesThroughTheType)
{
    kelt::registerValueEditors();
    core::Ref<Value> value (new Value (BytesType::instance(), payloadFor (BytesType::instance())));
    std::unique_ptr<ValueEditor> editor (value->createEditor());
    ASSERT_NE (nullptr, editor);
    EXPECT_TRUE (value->isOwnEditor (*editor));
}

TEST (ValueTypeFacets, OnlyThePrettyTruthTypePresentsItselfAndItsViewerPaintsIt)
{
    kelt::registerValueEditors();
    const auto truth = payloadFor (PrettyBoolType::instance());
    EXPECT_TRUE (PrettyBoolType::instance().isPresentable (truth));
    EXPECT_FALSE (PrettyBoolSelectorType::instance().isPresentable (truth));
    EXPECT_FALSE (BytesType::instance().isPresentable (payloadFor (BytesType::instance())));

    core::Ref<Value> value (new Value (PrettyBoolType::instance(), truth));
    std::unique_ptr<ValueViewer> viewer (makeViewerFor (*value));
    // The type paints itself, so no separate viewer is made; PresentableValueViewer below takes
    // the value and embeds no other viewer.
    EXPECT_EQ (nullptr, viewer);

    PresentableValueViewer presentable;
    EXPECT_TRUE (presentable.view (value));
    EXPECT_EQ (nullptr, presentable.getEmbeddedViewer());
}

namespace
{
// Paints the pretty truth into a black image of the given row height and reads
// back the outline's top-left pixel and the centre of the square.
struct PrettyBoolPixels
{
    juce::Colour outlineCorner, centre;
};

// Works out the square the painter is expected to draw: 4 pixels from the left, centred in the
// height, at most 20 a side. For a height of 24, side is 20 and top is 2, so the pixels read are
// (4, 2) and (14, 12); for a height of 12, side is 8 and they are (4, 2) and (8, 6).
PrettyBoolPixels paintTruth (bool on, int height)
{
    juce::Image image (juce::Image::ARGB, 40, height, true);
    {
        // The Graphics object ends with this block, before the pixels are read, so the drawing is
        // finished by then.
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        ValuePayload p;
        p.set<bool> (on);
        paintPrettyBool (p, g, { 0, 0, 40, height }, SurfaceStyle());
    }
    const int side = juce::jmin (20, height - 4);
    const int top = (height - side) / 2;
    return { image.getPixelAt (4, top), image.getPixelAt (4 + side / 2, top + side / 2) };
}
} // namespace

TEST (ValueTypeFacets, PrettyTruthPaintsAFaintSquareFilledOnlyWhenTrue)
{
    const auto black = juce::Colours::black;
    const auto fill = juce::Colour::fromRGB (230, 230, 230);

    struct Row { int height; bool on; bool outlined; bool filled; };
    // The fill is 8 pixels narrower than the square, so it vanishes in the 8-pixel square of the
    // 12-high row, which has an outline but a black centre even when true.
    const Row rows[] = {
        { 24, true, true, true },   // 20-pixel square, 12-pixel fill
        { 24, false, true, false },
        { 30, true, true, true },   // the square stays at 20
        { 12, true, true, false },  // 8-pixel square: the fill is 0 wide
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.height) + (row.on ? " on" : " off"));
        const auto px = paintTruth (row.on, row.height);
        EXPECT_EQ (row.outlined, px.outlineCorner != black);
        EXPECT_EQ (row.filled, px.centre == fill);
        if (! row.filled)
        {
            EXPECT_EQ (black, px.centre);
        }
    }
}
