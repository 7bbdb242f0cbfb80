#include "database/browser/ColumnBrowserComponent.h"

#include "database/browser/NavigationSteps.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/SkinSource.h"

#include <cmath>

namespace samples
{
namespace column_browser
{
constexpr int slideMilliseconds = 200;
constexpr float titleFontHeight = 20.0f;
} // namespace column_browser

ColumnBrowserComponent::ColumnBrowserComponent() = default;

ColumnBrowserComponent::~ColumnBrowserComponent()
{
    deleteSlidingPanel();
}

void ColumnBrowserComponent::deleteSlidingPanel()
{
    if (slidingPanel == nullptr)
        return;
    slidingPanel->removeListener (this);
    slidingPanel.reset();
}

bool ColumnBrowserComponent::readDisplayStyle (const juce::XmlElement& child, const sorvane::LayoutComponentStyle& style,
                                               sorvane::SkinSource* skin)
{
    const auto displayStyle = navigation_elements::readDisplayStyle (child);
    if (displayStyle == "columns")
    {
        columnsStyle = true;
        return true;
    }
    if (displayStyle != "slider")
        return false;

    columnsStyle = false;
    deleteSlidingPanel();

    slidingPanel = std::make_unique<kelt::SlidingPanelComponent> (kelt::SlidingPanelComponent::titleBarStyle);
    slidingPanel->setAnimationDuration (column_browser::slideMilliseconds);
    // The panel tells at once which panel it shows (none yet), so the current column
    // follows it from here on.
    slidingPanel->addListener (this);

    auto* previous = new juce::DrawableButton ("Previous", juce::DrawableButton::ImageFitted);
    // A name that finds no drawable leaves the button without an image; it still goes back.
    const auto& imageName = style.buttonNormal.getValue();
    if (skin != nullptr && imageName.isNotEmpty())
        if (auto image = skin->getDrawable (imageName))
            previous->setImages (image.get());
    slidingPanel->setBackButton (previous);
    slidingPanel->setTitleFont (juce::Font (column_browser::titleFontHeight, juce::Font::plain));

    slidingPanelMade (*slidingPanel);
    addAndMakeVisible (*slidingPanel);
    resized();
    return true;
}

void ColumnBrowserComponent::applyBackgroundColour (const sorvane::LayoutComponentStyle& style)
{
    if (! style.backgroundColor.isSet)
        return;
    const auto colour = style.backgroundColor.getValue();
    setColour (juce::ListBox::backgroundColourId, colour);
    getLookAndFeel().setColour (juce::ListBox::backgroundColourId, colour);
}

void ColumnBrowserComponent::placeListBox (juce::Component& listBox, const juce::String& panelName)
{
    if (! columnsStyle && slidingPanel != nullptr)
        slidingPanel->addPanel (panelName, &listBox, false, -1);
    else
        addAndMakeVisible (listBox);
    resized();
}

void ColumnBrowserComponent::resized()
{
    if (! columnsStyle)
    {
        if (slidingPanel != nullptr)
            slidingPanel->setBounds (getLocalBounds());
        return;
    }

    const int count = getNumColumns();
    if (count == 0)
        return;
    // Halves round up, as people round (JUCE's roundToInt rounds them to even).
    const int width = (int) std::lround ((double) getWidth() / (double) count);
    for (int i = 0; i < count; ++i)
        if (auto* listBox = getColumnListBox (i))
            listBox->setBounds (i * width, 0, width, getHeight());
}

void ColumnBrowserComponent::panelChanged (int index)
{
    currentColumn = index;
}

void ColumnBrowserComponent::navigateFrom (const juce::Component* sender, bool lastColumnNavigates)
{
    const int index = currentColumn;
    const int count = getNumColumns();
    if (sender == nullptr || index < 0 || index >= count || getColumnListBox (index) != sender)
        return;
    if (index == count - 1 && ! lastColumnNavigates)
        return;

    juce::String title;
    // The next column may be one the choice has just added; without it there is nowhere to go.
    if (! openNextColumn (index, title) || index + 1 >= getNumColumns())
        return;

    setPanelTitle (index + 1, title, getColumnRowCount (index + 1));
    setCurrentColumn (index + 1);
    // The change this reports comes from a column that is no longer current: it goes nowhere.
    clearColumnSelection (index);
}

void ColumnBrowserComponent::setCurrentColumn (int index)
{
    if (index == currentColumn)
        return;
    currentColumn = index;
    if (! columnsStyle && slidingPanel != nullptr)
        slidingPanel->showPanel (index);
}

void ColumnBrowserComponent::setPanelTitle (int panelIndex, const juce::String& text, int rowCount)
{
    if (! columnsStyle && slidingPanel != nullptr)
        slidingPanel->setPanelTitle (panelIndex, text + " (" + juce::String (rowCount) + ")");
}
} // namespace samples
