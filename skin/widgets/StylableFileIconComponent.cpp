#include "skin/widgets/StylableFileIconComponent.h"

#include "skin/widgets/FileIconProvider.h"

namespace sorvane
{
void StylableFileIconComponent::initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText,
                                                       SkinSource* skin, ScriptHost* actions, const juce::XmlElement* element)
{
    StylableGenericComponent::initialiseFromElement (style, elementText, skin, actions, element);
    if (element == nullptr)
        return;

    for (const auto* param : element->getChildWithTagNameIterator ("param"))
        if (param->hasAttribute ("name") && param->hasAttribute ("value")
            && param->getStringAttribute ("name") == "filePath")
            setFilePath (param->getStringAttribute ("value"));
}

void StylableFileIconComponent::applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow)
{
    // The block's painter drops every image the style does not name: the icon goes back in.
    StylableGenericComponent::applyStyle (style, skin, repaintNow);
    if (filePath.isNotEmpty())
        makeIcon();
}

bool StylableFileIconComponent::applyTemplateArguments (const juce::StringPairArray& arguments)
{
    const auto blockChanged = StylableGenericComponent::applyTemplateArguments (arguments);
    const auto pathChanged = filePath.setArguments (arguments);
    if (pathChanged)
    {
        rememberPath();
        makeIcon();
    }
    return blockChanged || pathChanged;
}

bool StylableFileIconComponent::hasTemplateArguments() const
{
    return StylableGenericComponent::hasTemplateArguments() || filePath.hasArgumentNames();
}

void StylableFileIconComponent::addTemplateArgumentNames (juce::StringArray& names) const
{
    StylableGenericComponent::addTemplateArgumentNames (names);
    names.addArray (filePath.getArgumentNames());
}

bool StylableFileIconComponent::setControlState (const control::ControlAddress& address, const control::ControlValue& value)
{
    if (value.getType() != control::ControlValue::String)
        return StylableGenericComponent::setControlState (address, value);

    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Script or engine thread -> message thread: the icon is read from disk and handed
        // to the painter there; the widget is held weakly (its anchor was made when the
        // block was built), so one deleted meanwhile is skipped.
        juce::Component::SafePointer<StylableFileIconComponent> weak (this);
        juce::MessageManager::callAsync ([weak, address, value]
        {
            if (auto* widget = weak.getComponent())
                widget->setControlState (address, value);
        });
        return true;
    }

    setFilePath (value.getString());
    return true;
}

control::ControlValue StylableFileIconComponent::getControlValue (const control::ControlAddress&) const
{
    const std::lock_guard<std::mutex> guard (pathLock);
    return control::ControlValue::string (pathCopy);
}

void StylableFileIconComponent::resized()
{
    StylableGenericComponent::resized();
    // The icon follows the size.
    if (filePath.isNotEmpty())
        makeIcon();
}

void StylableFileIconComponent::setFilePath (const juce::String& text)
{
    // The raw text is kept as the template, so later arguments can fill it in again.
    filePath.setText (text);
    rememberPath();
    makeIcon();
}

void StylableFileIconComponent::rememberPath()
{
    const std::lock_guard<std::mutex> guard (pathLock);
    pathCopy = filePath.getText();
}

int StylableFileIconComponent::getIconPixels() const
{
    auto scale = 1.0;
    if (auto* peer = getPeer())
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (peer->getBounds().getCentre()))
            scale = display->scale;

    const auto width = getWidth() < 1 ? defaultSide : getWidth();
    const auto height = getHeight() < 1 ? defaultSide : getHeight();
    return juce::roundToInt (juce::jmin (width, height) * scale);
}

void StylableFileIconComponent::makeIcon()
{
    const auto& path = filePath.getText();
    // A relative path names no file: it would be resolved against whatever folder the
    // program happens to run in.
    if (path.isNotEmpty() && ! path.contains ("{{") && juce::File::isAbsolutePath (path))
        icon = FileIconProvider::getIcon (juce::File (path), getIconPixels()).image;
    else
        icon = {};

    background.setNormalImage (icon, juce::RectanglePlacement::centred);
    requestRepaint();
}
} // namespace sorvane
