#include "skin/core/LayoutComponent.h"

#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponentHost.h"

#include <algorithm>
#include <optional>

namespace sorvane
{
namespace layout_component_desktop
{
constexpr int defaultDesktopFlags = 137;

constexpr const char* xKey = "displayedStyle.xPosition";
constexpr const char* yKey = "displayedStyle.yPosition";
constexpr const char* heightKey = "displayedStyle.height";
constexpr const char* widthKey = "displayedStyle.width";
constexpr const char* modeKey = "describedStyle.isOnDesktop";

int desktopFlagsOf (const LayoutComponentStyle& style)
{
    return style.desktopFlags.isSet ? style.desktopFlags.getValue() : defaultDesktopFlags;
}

bool isMainDisplayArea (juce::Rectangle<int> area)
{
    for (const auto& display : DesktopPlacement::getDisplays())
        if (display.isMain)
            return display.totalArea == area;
    return false;
}

/** The display holding the point; the main (else the first) one when none does. */
std::optional<DesktopPlacement::Display> displayHolding (juce::Point<int> point)
{
    const auto displays = DesktopPlacement::getDisplays();
    for (const auto& display : displays)
        if (display.totalArea.contains (point))
            return display;
    for (const auto& display : displays)
        if (display.isMain)
            return display;
    if (! displays.empty())
        return displays.front();
    return std::nullopt;
}

void showMainWindowContent()
{
    if (auto* window = DesktopPlacement::getMainWindow())
        if (! window->isVisible())
            window->setVisible (true);
}

void setTimed (LayoutTimedPosition& position, int value, juce::uint32 time)
{
    position.kind = LayoutPosition::pixels;
    position.setValue (value);
    position.time = time;
}

void setDisplayedBounds (LayoutComponentDisplayedStyle& displayed, juce::Rectangle<int> bounds, juce::uint32 time)
{
    setTimed (displayed.xPosition, bounds.getX(), time);
    setTimed (displayed.yPosition, bounds.getY(), time);
    setTimed (displayed.width, bounds.getWidth(), time);
    setTimed (displayed.height, bounds.getHeight(), time);
}

void setPixels (LayoutPosition& position, int value)
{
    position.kind = LayoutPosition::pixels;
    position.setValue (value);
}

/** The name as an XML tag: characters a tag cannot hold become "_", and a name that
    cannot start a tag gets one in front, so that the saved document always reads back. */
juce::String tagFor (const juce::String& name)
{
    juce::String tag;
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        const bool allowed = juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == '.' || c == ':';
        tag += allowed ? juce::String::charToString (c) : juce::String ("_");
    }
    if (! juce::XmlElement::isValidXmlName (tag))
        tag = "_" + tag;
    return tag;
}
} // namespace layout_component_desktop

void LayoutComponent::setOnDesktop (int mode, bool force)
{
    runOnMessageThread ([mode, force] (LayoutComponent& component) { component.placeOnDesktop (mode, force); });
}

void LayoutComponent::placeOnDesktop (int mode, bool force)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace layout_component_desktop;

    if (mode == describedStyle.isOnDesktop.getValue() && ! force)
        return;
    const int previousMode = describedStyle.isOnDesktop.getValue();
    ++placementRequests;
    describedStyle.isOnDesktop.setValue (mode);
    displayedStyle.isOnDesktop.setValue (mode);

    if (mode == 0)
    {
        if (isOnDesktop())
        {
            removeFromDesktop();
            // Going onto the desktop took the component out of its parent.
            if (getParentComponent() == nullptr && parentBeforeDesktop != nullptr)
            {
                parentBeforeDesktop->addAndMakeVisible (this);
                setBounds (boundsBeforeDesktop);
            }
        }
        if (getPeer() != nullptr)
            showMainWindowContent();
    }
    else if (! isOnDesktop())
    {
        parentBeforeDesktop = getParentComponent();
        boundsBeforeDesktop = getBounds();
        addToDesktop (desktopFlagsOf (describedStyle));
    }

    const bool wasListening = focusListening;
    stopFocusListening();

    if (mode <= 1)
        placeInWindow (mode);
    else if (! coverDisplay (mode, previousMode, wasListening))
        keepPreviousPlacement (previousMode, wasListening);
}

void LayoutComponent::keepPreviousPlacement (int previousMode, bool wasListening)
{
    if (previousMode == 0)
    {
        placeOnDesktop (0, false);
        return;
    }
    // Already on the desktop: placing it again would ask again or overwrite the bounds
    // saved before it covered a display, so only the mode goes back.
    describedStyle.isOnDesktop.setValue (previousMode);
    displayedStyle.isOnDesktop.setValue (previousMode);
    if (wasListening)
    {
        juce::Desktop::getInstance().addFocusChangeListener (this);
        focusListening = true;
    }
}

void LayoutComponent::placeInWindow (int mode)
{
    using namespace layout_component_desktop;

    const bool coveredMainDisplay = isMainDisplayArea (getBounds());
    // Only a window of the component's own takes the saved bounds: back in its parent, its
    // window is the main window, which keeps its place.
    const bool ownWindow = mode == 1 && isOnDesktop();
    if (ownWindow && desktopBounds.trim().isNotEmpty())
    {
        // The screen the bounds were taken on may have gone since.
        const auto bounds = DesktopPlacement::onExistingDisplay (DesktopPlacement::parseBounds (desktopBounds));
        setBounds (bounds);
        // The layout pass places a window of mode 1 at its declared bounds.
        setPixels (describedStyle.x, bounds.getX());
        setPixels (describedStyle.y, bounds.getY());
        setPixels (describedStyle.width, bounds.getWidth());
        setPixels (describedStyle.height, bounds.getHeight());
    }
    DesktopPlacement::setTaskbarShown (true, coveredMainDisplay);
    if (ownWindow)
        setAlwaysOnTop (false);
    showMainWindowContent();

    // The layout pass keeps its list of desktop components and places the component in
    // its parent again.
    if (auto* host = LayoutComponentHost::getCurrent())
        host->updateLayout (this, true, juce::Time::getMillisecondCounter());
}

bool LayoutComponent::coverDisplay (int mode, int previousMode, bool wasListening)
{
    if (mode == 2)
    {
        coverDisplayAt (getScreenBounds().getCentre(), mode, false);
        return true;
    }

    auto* mainComponent = DesktopPlacement::getMainComponent();
    if (getPeer() == nullptr || mainComponent == nullptr)
        return true;
    const auto mainCentre = mainComponent->getScreenBounds().getCentre();
    const auto displays = DesktopPlacement::getDisplays();

    if (displays.size() <= 2)
    {
        const auto other = std::find_if (displays.begin(), displays.end(),
                                         [mainCentre] (const auto& d) { return ! d.totalArea.contains (mainCentre); });
        if (other != displays.end())
            coverDisplayAt (other->totalArea.getCentre(), mode, false);
        else if (mode == 4)
            coverDisplayAt (mainCentre, mode, true);
        else
            return false;
        return true;
    }

    juce::Array<int> offered;
    for (size_t i = 0; i < displays.size(); ++i)
        if (! displays[i].totalArea.contains (mainCentre))
            offered.add ((int) i + 1);

    // The answer may come after the component has gone, or after another placement.
    DesktopPlacement::chooseScreen (offered,
                                    [weak = self, offered, mode, previousMode, wasListening, request = placementRequests] (int chosen)
                                    {
                                        auto* component = weak.getComponent();
                                        if (component != nullptr && component->placementRequests == request)
                                            component->screenChosen (chosen, offered, mode, previousMode, wasListening);
                                    });
    return true;
}

void LayoutComponent::screenChosen (int chosen, const juce::Array<int>& offered, int mode, int previousMode,
                                    bool wasListening)
{
    // The displays may have changed while the menu was open.
    const auto displays = DesktopPlacement::getDisplays();
    if (! offered.contains (chosen) || (size_t) chosen > displays.size())
    {
        keepPreviousPlacement (previousMode, wasListening);
        return;
    }
    coverDisplayAt (displays[(size_t) chosen - 1].totalArea.getCentre(), mode, false);
}

void LayoutComponent::coverDisplayAt (juce::Point<int> point, int mode, bool singleDisplay)
{
    using namespace layout_component_desktop;

    const auto display = displayHolding (point);
    if (! display.has_value())
        return;
    const auto area = display->totalArea;

    if (getPeer() != nullptr)
        desktopBounds = DesktopPlacement::boundsText (getTopLevelComponent()->getBounds());
    DesktopPlacement::setTaskbarShown (false, display->isMain);

    const auto now = juce::Time::getMillisecondCounter();
    setBounds (area);
    setDisplayedBounds (displayedStyle, area, now);
    if (auto* host = LayoutComponentHost::getCurrent())
    {
        host->updateLayout (this, true, now);
        // A first pass over a new desktop component sizes it from its declared style.
        if (getBounds() != area)
            setBounds (area);
    }
    toFront (false);
    setAlwaysOnTop (true);
    if (auto* window = getTopLevelComponent(); window != this)
        window->setAlwaysOnTop (true);

    if (mode == 4 && singleDisplay)
    {
        if (auto* peer = getPeer())
            peer->grabFocus();
        if (auto* mainWindow = DesktopPlacement::getMainWindow())
            mainWindow->grabKeyboardFocus();
        juce::Desktop::getInstance().addFocusChangeListener (this);
        focusListening = true;
    }
}

void LayoutComponent::stopFocusListening()
{
    if (! focusListening)
        return;
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    focusListening = false;
}

void LayoutComponent::globalFocusChanged (juce::Component* focused)
{
    if (describedStyle.isOnDesktop.getValue() != 4 || getPeer() == nullptr || focused == nullptr)
        return;
    auto* mainWindow = DesktopPlacement::getMainWindow();
    if (mainWindow != nullptr && focused->getTopLevelComponent() != mainWindow)
        mainWindow->grabKeyboardFocus();
}

void LayoutComponent::leaveDesktopForDeletion()
{
    stopFocusListening();
    if (describedStyle.isOnDesktop.getValue() <= 1)
        return;
    DesktopPlacement::setTaskbarShown (true, layout_component_desktop::isMainDisplayArea (getScreenBounds()));
    if (getPeer() != nullptr)
        getTopLevelComponent()->setBounds (DesktopPlacement::parseBounds (desktopBounds));
}

juce::String LayoutComponent::getPersistentState()
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace layout_component_desktop;

    const auto& mode = describedStyle.isOnDesktop;
    if (mode.isSet && mode.getValue() > 0)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (mode.getValue() == 1)
        {
            if (getPeer() != nullptr)
                setDisplayedBounds (displayedStyle, getTopLevelComponent()->getBounds(), now);
        }
        else
        {
            setDisplayedBounds (displayedStyle, DesktopPlacement::parseBounds (desktopBounds), now);
        }
    }

    if (displayedStyle.height.getValue() < 1)
        return {};

    juce::PropertySet state;
    state.setValue (xKey, displayedStyle.xPosition.getValue());
    state.setValue (yKey, displayedStyle.yPosition.getValue());
    state.setValue (heightKey, displayedStyle.height.getValue());
    state.setValue (widthKey, displayedStyle.width.getValue());
    state.setValue (modeKey, describedStyle.isOnDesktop.getValue());
    return state.createXml (tagFor (getNameForSaving()))->toString();
}

void LayoutComponent::restorePersistentState (const juce::XmlElement* xml)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace layout_component_desktop;

    if (xml == nullptr)
        return;

    juce::PropertySet state;
    state.restoreFromXml (*xml);
    const int x = state.getIntValue (xKey);
    const int y = state.getIntValue (yKey);
    const int width = state.getIntValue (widthKey);
    const int height = state.getIntValue (heightKey);
    const int mode = state.getIntValue (modeKey);

    if (width < 1 || height < 1)
        return;
    if (mode == 4 && DesktopPlacement::getDisplays().size() == 1)
        return;

    // A window's bounds are on the screen, which may be one that is gone now; a component
    // in its parent keeps bounds of its own there.
    const juce::Rectangle<int> saved { x, y, width, height };
    const auto bounds = mode > 0 ? DesktopPlacement::onExistingDisplay (saved) : saved;
    setPixels (describedStyle.x, bounds.getX());
    setPixels (describedStyle.y, bounds.getY());
    setPixels (describedStyle.height, bounds.getHeight());
    setPixels (describedStyle.width, bounds.getWidth());
    desktopBounds = DesktopPlacement::boundsText (bounds);
    // An "isOnDesktop" set to 0 takes a component out of its parent's layout: a component
    // that never asked for the desktop stays laid out in its parent.
    if (mode != 0 || describedStyle.isOnDesktop.isSet)
        describedStyle.isOnDesktop.setValue (mode);
}
} // namespace sorvane
