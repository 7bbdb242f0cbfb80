/*
 * Stacks an option's controls in a fixed-width centred column and draws a title strip. Each added
 * control is wrapped in a holder that joins both the column layout and the owned list. A change
 * then travels synchronously from the control through parameterChanged to the editor's listeners.
 */
#include "mapping/core/MappingOptionEditor.h"

namespace mapping
{
namespace option_editor
{
constexpr int columnMargin = 25;
constexpr int columnSpacing = 5;
constexpr int heightWithCaption = 35;
constexpr int heightWithoutCaption = 25;
} // namespace option_editor

MappingOptionEditor::MappingOptionEditor (const juce::String& title)
{
    setTitle (title);

    column = new kelt::VerticalLayoutManager();
    column->setMargins (0, option_editor::columnMargin);
    column->setSpacing (0, option_editor::columnSpacing);
    // An empty first item puts the spacing once more above the first control.
    column->addSpacer (0, 0);
    centring.addManager (column, columnWidth);
}

ParameterComponent* MappingOptionEditor::getParameterComponent (int index) const
{
    // With two controls, 0 and 1 return a holder, while -1 and 2 return null.
    return juce::isPositiveAndBelow (index, (int) components.size()) ? components[(size_t) index].get() : nullptr;
}

void MappingOptionEditor::addParameterComponent (std::unique_ptr<ParameterEditor> control, const juce::String& caption)
{
    jassert (control != nullptr);
    // Has to come before the move below, which leaves control null.
    control->addListener (this);

    auto holder = std::make_unique<ParameterComponent> (std::move (control));
    if (caption.isNotEmpty())
        holder->setCaption (caption);
    addAndMakeVisible (*holder);
    // The layout gets a plain pointer while components owns the holder. Growth of that vector
    // moves the unique_ptrs and not the holders, so the pointer stays valid.
    column->addComponent (holder.get(), caption.isNotEmpty() ? option_editor::heightWithCaption
                                                             : option_editor::heightWithoutCaption);
    components.push_back (std::move (holder));
}

void MappingOptionEditor::parameterChanged (ParameterEditor*) { notifyOptionChanged(); }

void MappingOptionEditor::notifyOptionChanged()
{
    core::NullaryNotification<MappingOptionEditor, MappingOptionEditorListener, &MappingOptionEditorListener::optionChanged> changed;
    listeners.notify (this, changed);
}

void MappingOptionEditor::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll (juce::Colours::lightgrey);

    // The drawing colour is still the context's starting one, opaque black.
    g.drawRect (0, 0, w, h, 1);
    g.drawHorizontalLine (titleHeight, 0.0f, (float) w);

    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (getTitle(), 0, 0, w, titleHeight, juce::Justification::centred, false);
}

void MappingOptionEditor::resized() { centring.layOut ({ 0, 0, getWidth(), getHeight() }); }
} // namespace mapping
