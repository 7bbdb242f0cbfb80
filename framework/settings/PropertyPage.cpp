/*
 * Arranges settings as rows of a label and an editor, and filters those rows by a search text.
 * Each row is one index into three parallel vectors filled by addProperty(), and layoutRows()
 * walks them from top to bottom with a running y. It runs again after a row is added, on each
 * resize and, in the searchable page, on each change of the search box; being virtual, it is
 * replaced there by a version that hides rows without a match.
 */
#include "framework/settings/PropertyPage.h"

namespace settings
{
SettingsLabel::SettingsLabel (const juce::String& text) : juce::Label (text, text + ":")
{
    setFont (juce::Font (14.0f, juce::Font::bold));
    setJustificationType (juce::Justification::centredLeft);
}

//==============================================================================
PropertyPage::~PropertyPage()
{
    // Also deletes the search box of a SearchablePropertyPage, which is a child like the rows.
    deleteAllChildren();
}

void PropertyPage::addProperty (const juce::String& text, const juce::String& tooltip, juce::Component* editor,
                                int height)
{
    layoutSet = false;
    heights.push_back (height);
    editors.push_back (editor);

    auto* label = new SettingsLabel (text);
    if (tooltip.isNotEmpty())
        label->setTooltip (tooltip);
    labels.push_back (label);

    addAndMakeVisible (editor);
    addAndMakeVisible (label);
    layoutRows();
}

int PropertyPage::getPreferredHeight() const
{
    // 43 is a 20 pixel editor plus the 23 that layoutRows() adds after it, and 10 is the top
    // margin: 3 rows give 139.
    return getRowCount() * 43 + 10;
}

void PropertyPage::setLayout (const juce::String& expression)
{
    layoutSet = expression.isNotEmpty();
    layout = layoutSet ? trelm::RelativeBounds (expression) : trelm::RelativeBounds();
}

int PropertyPage::getRowCount() const
{
    return (int) editors.size();
}

void PropertyPage::layoutRows()
{
    if (editors.empty() || getWidth() == 0 || getHeight() == 0)
        return;

    const auto area = layoutSet ? layout.getBounds (getLocalBounds()) : juce::Rectangle<int> (10, 10, getWidth() - 20, 0);
    int y = area.getY();

    for (size_t row = 0; row < editors.size(); ++row)
    {
        auto* editor = editors[row];
        auto* label = labels[row];
        const int height = heights[row];
        // A text with --- marks a separator: its label gets no width and the editor the full row.
        const bool separator = label->getText().contains ("---");
        const int labelWidth = separator ? 0 : area.getWidth() / 2;

        // With y = 10 and height 20 the label spans 10 to 50, the editor's slot 16 to 36, and the
        // next row starts at 53.
        label->setBounds (area.getX(), y, labelWidth, height + 20);

        const int remaining = area.getWidth() - labelWidth;
        if (remaining > 0)
        {
            const juce::Rectangle<int> slot (area.getX() + labelWidth, y + 6, remaining, height);
            // An editor without a size of its own has no proportions to keep:
            // it takes the whole slot rather than staying invisible.
            if (dynamic_cast<juce::ComboBox::Listener*> (editor) != nullptr || editor->getBounds().isEmpty())
                editor->setBounds (slot);
            else
                editor->setBoundsToFit (slot, separator ? juce::Justification::centred : juce::Justification::centredRight,
                                        false);
        }
        y += height + 23;
    }
}

//==============================================================================
SearchablePropertyPage::SearchablePropertyPage() : searchBox (new juce::TextEditor ("search"))
{
    searchBox->setTextToShowWhenEmpty ("Search", juce::Colour (0xff555555));
    searchBox->addListener (this);
    addAndMakeVisible (searchBox);
}

SearchablePropertyPage::~SearchablePropertyPage()
{
    // The box outlives this destructor, as the base class deletes it, so it must stop calling this
    // listener first.
    searchBox->removeListener (this);
}

void SearchablePropertyPage::textEditorTextChanged (juce::TextEditor&)
{
    searchText = searchBox->getText();
    tokens.clear();
    tokens.addTokens (searchText, " \t\r\n", "\"");
    // JUCE keeps the quotes on a quoted run; the user searches for what is inside them.
    for (auto& token : tokens)
        token = token.unquoted();
    layoutRows();
}

bool SearchablePropertyPage::matches (const juce::Label& label, const juce::Component& editor) const
{
    // Tests the raw text, not the tokens: a box holding just spaces leaves nothing to look for, so
    // each row matches.
    if (searchText.isEmpty())
        return false;

    const juce::String texts[] = { editor.getName(), label.getText(), const_cast<juce::Label&> (label).getTooltip() };
    for (auto& text : texts)
    {
        // The tokens must all be in the same text: "master vol" finds the tooltip "Master volume",
        // but not a label "Volume" with the tooltip "Master".
        bool all = true;
        for (auto& token : tokens)
            if (token.isNotEmpty() && ! text.containsIgnoreCase (token))
                all = false;
        if (all)
            return true;
    }
    return false;
}

void SearchablePropertyPage::layoutRows()
{
    searchBox->setBounds (10, 10, getWidth() - 20, 20);
    if (editors.empty() || getWidth() == 0 || getHeight() == 0)
        return;

    const int w = getWidth() - 20;
    int y = 40;
    for (size_t row = 0; row < editors.size(); ++row)
    {
        auto* editor = editors[row];
        auto* label = labels[row];
        const bool shown = matches (*label, *editor);
        label->setVisible (shown);
        editor->setVisible (shown);
        if (! shown)
            continue;

        const int height = juce::jmin (20, heights[row]);
        label->setBounds (10, y, w / 2, height);
        editor->setBounds (w / 2, y, w - w / 2, height);
        // Advances by the full row height though the controls are capped at 20; hidden rows skip
        // this and leave no gap.
        y += heights[row];
    }
}
} // namespace settings
