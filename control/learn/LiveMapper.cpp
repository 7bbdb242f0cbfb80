/*
 * Holds the part the live mappers share: the control centre and one look and feel, which is made
 * and coloured for the first window and reused for later ones.
 */
#include "control/learn/LiveMapper.h"

namespace control
{
LiveMapper::LiveMapper (ControlCenter& centre) : controlCenter (centre) {}

LiveMapper::~LiveMapper() = default;

void LiveMapper::applyLookAndFeel (juce::Component& window, juce::Component* parent)
{
    if (lookAndFeel == nullptr)
    {
        // The cast gives null for a null parent or one that is no factory; that case, and a
        // factory returning null, fall through to the default below.
        if (auto* factory = dynamic_cast<LookAndFeelFactory*> (parent))
            lookAndFeel = factory->createLookAndFeel();
        if (lookAndFeel == nullptr)
            lookAndFeel = std::make_unique<juce::LookAndFeel_V4>();

        // These colours are set over whatever the factory supplied, so the learn windows share
        // them whichever parent opened them.
        const juce::Colour paper (198, 206, 217), ink (21, 21, 21), orange (240, 135, 48), grey (68, 68, 68);
        const struct
        {
            int id;
            juce::Colour colour;
        } colours[] = {
            { juce::PopupMenu::backgroundColourId, paper },
            { juce::PopupMenu::textColourId, ink },
            { juce::PopupMenu::highlightedTextColourId, orange },
            { juce::PopupMenu::highlightedBackgroundColourId, grey },
            { juce::PopupMenu::headerTextColourId, ink },
            { juce::ComboBox::buttonColourId, orange },
            { juce::ComboBox::outlineColourId, ink },
            { juce::ComboBox::backgroundColourId, paper },
            { juce::ComboBox::textColourId, ink },
            { juce::TextButton::buttonColourId, paper },
            { juce::TextButton::buttonOnColourId, orange },
            { juce::Label::textColourId, ink },
            { juce::ListBox::backgroundColourId, juce::Colours::darkgrey },
            { juce::AlertWindow::textColourId, grey },
            { juce::AlertWindow::outlineColourId, ink },
            { juce::AlertWindow::backgroundColourId, juce::Colour (237, 237, 237) },
            { juce::TextEditor::outlineColourId, ink },
            { juce::TextEditor::backgroundColourId, paper },
            { juce::TextEditor::textColourId, ink },
        };
        for (const auto& c : colours)
            lookAndFeel->setColour (c.id, c.colour);
    }
    // The window does not take ownership, so the mapper has to keep the look and feel for as long
    // as the window uses it. A later call installs the same one even for another parent.
    window.setLookAndFeel (lookAndFeel.get());
}
} // namespace control
