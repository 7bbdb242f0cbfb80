#include "ui_kit/editors/StringEditors.h"

#include "foundation/trelm/SurfaceStyle.h"
#include "foundation/trelm/TypeUserInterface.h"

namespace trelm
{
namespace
{
template <typename EditorClass>
void registerEditorOf (const Type& type)
{
    TypeUserInterface facets;
    facets.createEditor = [] (const Type&, const ValuePayload&) -> ValueEditor* { return new EditorClass(); };
    // By run-time type, so the plain string test also takes the text editors.
    facets.isOwnEditor = [] (const ValueEditor& editor) { return dynamic_cast<const EditorClass*> (&editor) != nullptr; };
    // Strings present themselves as their text, drawn with the style; they make no viewer of their own.
    facets.paint = [] (const ValuePayload& payload, juce::Graphics& g, const juce::Rectangle<int>& area,
                       const SurfaceStyle& style) {
        if (const auto* text = StringType::get (payload))
            style.drawText (g, area, *text);
    };
    registerTypeUserInterface (type, std::move (facets));
}
} // namespace

void registerStringEditors()
{
    registerEditorOf<StringType::Editor> (StringType::instance());
    registerEditorOf<StringType::Editor> (WhitespaceInsensitiveStringType::instance());
    registerEditorOf<TextType::Editor> (TextType::instance());
    registerEditorOf<LimitedTextType::Editor> (LimitedTextType::instance());
    registerEditorOf<CaseInsensitiveStringType::Editor> (CaseInsensitiveStringType::instance());
    registerEditorOf<CaseInsensitiveStringType::Editor> (AtomicStringType::instance());
    registerEditorOf<LimitedInsensitiveStringType::Editor> (LimitedInsensitiveStringType::instance());
}
} // namespace trelm
