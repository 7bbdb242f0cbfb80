/*
 * Paints the pretty truth value and gives several value types the functions that make and
 * recognise their editors. registerValueEditors fills a TypeUserInterface for a type, mostly
 * through registerEditor, and hands it to registerTypeUserInterface with the type's instance. No
 * editor is made at that point; that waits until a stored createEditor is called.
 */
#include "ui_kit/editors/ValueTypeFacets.h"

#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/TypeUserInterface.h"
#include "foundation/trelm/UnitTypes.h"
#include "ui_kit/editors/BytesEditor.h"
#include "ui_kit/editors/DateEditor.h"
#include "ui_kit/editors/PrettyBoolEditors.h"
#include "ui_kit/editors/RelativeTimeEditor.h"
#include "ui_kit/editors/StringEditors.h"

namespace trelm
{
void paintPrettyBool (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                      const SurfaceStyle&)
{
    const int height = area.getHeight();
    // The square leaves 2 pixels above and below until it reaches 20: height 16 gives side 12 at
    // offset 2, height 30 gives side 20 at offset 5. At height 4 or less nothing is drawn.
    const int side = juce::jmin (20, height - 4);
    if (side <= 0)
        return;
    const int x = area.getX() + 4;
    const int y = area.getY() + (height - side) / 2;
    g.setColour (juce::Colour (0x22ffffff));
    g.drawRect (x, y, side, side, 1);
    // The fill keeps 4 pixels from each edge, so it needs a side above 8: side 9 gives a 1 pixel
    // square.
    if (payload.getBool() && side > 8)
    {
        g.setColour (juce::Colour::fromRGB (230, 230, 230));
        g.fillRect (x + 4, y + 4, side - 8, side - 8);
    }
}
} // namespace trelm

namespace kelt
{
namespace
{
template <typename EditorClass>
bool isA (const trelm::ValueEditor& editor)
{
    // Only the class is checked, so an editor of a derived class passes too, and an editor made
    // for one duration type passes for the other.
    return dynamic_cast<const EditorClass*> (&editor) != nullptr;
}

template <typename EditorClass, typename Make>
void registerEditor (const trelm::Type& type, Make make)
{
    trelm::TypeUserInterface facets;
    // The maker is captured by value because the lambda outlives this call inside the facets.
    facets.createEditor = [make] (const trelm::Type& t, const trelm::ValuePayload&) -> trelm::ValueEditor* {
        return make (t);
    };
    facets.isOwnEditor = &isA<EditorClass>;
    trelm::registerTypeUserInterface (type, std::move (facets));
}
} // namespace

void registerValueEditors()
{
    using namespace trelm;

    registerEditor<BytesEditor> (BytesType::instance(), [] (const Type& t) { return new BytesEditor (t); });
    registerEditor<DateEditor> (DateType::instance(), [] (const Type&) { return new DateEditor(); });
    registerEditor<DateAndTimeEditor> (DateAndTimeType::instance(), [] (const Type&) { return new DateAndTimeEditor(); });

    // Both duration types share one editor, which shows either of them.
    const auto makeRelativeTimeEditor = [] (const Type&) {
        return new RelativeTimeEditor (RelativeTimeType::instance(), &RelativeTimeMsecType::instance());
    };
    registerEditor<RelativeTimeEditor> (RelativeTimeType::instance(), makeRelativeTimeEditor);
    registerEditor<RelativeTimeEditor> (RelativeTimeMsecType::instance(), makeRelativeTimeEditor);

    registerEditor<PrettyBoolSelectorEditor> (PrettyBoolSelectorType::instance(),
                                              [] (const Type& t) { return new PrettyBoolSelectorEditor (t); });

    // The pretty truth type also paints itself; it makes no viewer of its own.
    TypeUserInterface prettyBool;
    // Filled in by hand because registerEditor sets no paint function.
    prettyBool.createEditor = [] (const Type& t, const ValuePayload&) -> ValueEditor* { return new PrettyBoolEditor (t); };
    prettyBool.isOwnEditor = &isA<PrettyBoolEditor>;
    prettyBool.paint = &paintPrettyBool;
    registerTypeUserInterface (PrettyBoolType::instance(), std::move (prettyBool));

    registerStringEditors();
}
} // namespace kelt
