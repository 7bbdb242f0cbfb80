#pragma once

#include "skin/core/TemplatedText.h"
#include "skin/widgets/StylableGenericComponent.h"

#include <mutex>

namespace sorvane
{
/** The skin's "fileIcon": a "block" that shows the icon of a file, centred, drawn by the
    block's background painter at the widget's size (the smaller side, 32 pixels for a side
    below 1) times the display's scale. The path comes from the "filePath" parameter, which
    may hold "{{name}}" template arguments (no icon until they are all filled in), or from
    a String control value; any other control value is the block's.
    `FileIconProvider` finds the picture.

        StylableFileIconComponent icon;
        icon.initialiseFromElement (style, {}, skin, nullptr, &element);  // param filePath="{{path}}"
        icon.applyTemplateArgument ("path", "/home/me/kick.wav");

    Threads: made, changed, painted and deleted on the message thread. `setControlState`
    may come from any thread: off the message thread a String value is posted to the
    message thread holding the widget weakly (other values go the block's way);
    `getControlValue` may come from any thread and reads a locked copy of the path. */
class StylableFileIconComponent : public StylableGenericComponent
{
public:
    static constexpr int defaultSide = 32;

    StylableFileIconComponent() = default;

    juce::String getTypeName() const override { return "fileIcon"; }

    void initialiseFromElement (const LayoutComponentStyle& style, const juce::String& elementText, SkinSource* skin,
                                ScriptHost* actions, const juce::XmlElement* element) override;
    void applyStyle (const LayoutComponentStyle& style, SkinSource* skin, bool repaintNow) override;

    bool applyTemplateArguments (const juce::StringPairArray& arguments) override;
    bool hasTemplateArguments() const override;
    void addTemplateArgumentNames (juce::StringArray& names) const override;

    bool setControlState (const control::ControlAddress& address, const control::ControlValue& value) override;
    control::ControlValue getControlValue (const control::ControlAddress& address) const override;

    void resized() override;

    /** Takes a new path (template arguments already given are filled in) and makes the icon. */
    void setFilePath (const juce::String& text);

    const juce::Image& getIcon() const noexcept { return icon; }
    /** The path with its template arguments filled in. */
    const juce::String& getFilePath() const noexcept { return filePath.getText(); }
    /** The side in pixels that the next icon is asked for. */
    int getIconPixels() const;

private:
    void makeIcon();
    void rememberPath();

    juce::Image icon;
    TemplatedText filePath;

    // Script thread (getControlValue) <- message thread: the filled-in path, copied under
    // the lock because juce::String copies are not safe against a writer.
    mutable std::mutex pathLock;
    juce::String pathCopy;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StylableFileIconComponent)
};
} // namespace sorvane
