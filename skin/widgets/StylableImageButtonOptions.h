#pragma once

#include "skin/core/TemplatedText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace sorvane
{
class StylableImageButtonComponent;

/** One entry of an option button's list: a selectable item (id above 0), a section header
    (id 0 with a text) or a separator (empty text). Top-level options may hold the entries
    of their sub-menu as children. An option made for a user-editable data-source row
    remembers the row, and the menu offers a delete button for it.

    Owned by the button's option list or by its parent option. Message thread only. */
struct ButtonOption
{
    ButtonOption() = default;

    /** Enabled when the enabled text reads "true" or "1"; otherwise only with
        `enabledOnKeyboardModifier` while shift, ctrl or alt is held in `modifiers`. */
    bool isEnabled (juce::ModifierKeys modifiers = juce::ModifierKeys::currentModifiers) const;
    bool isSeparator() const noexcept { return text.isEmpty(); }
    /** The drawable shown for the option once selected: its own, else the normal one. */
    const juce::Drawable* getSelectedDrawable() const noexcept
    {
        return selectedDrawable != nullptr ? selectedDrawable.get() : drawable.get();
    }

    juce::String text;
    int id = 0;
    TemplatedText enabledText { "true" };
    bool isSectionHeader = false;
    int parentId = 0;
    int dataSourceRow = -1;
    juce::Image image, selectedImage;
    std::unique_ptr<juce::Drawable> drawable;
    /** Null when the selected look is the normal drawable. */
    std::unique_ptr<juce::Drawable> selectedDrawable;
    TemplatedText onSelected;
    bool enabledOnKeyboardModifier = false;
    std::vector<std::unique_ptr<ButtonOption>> children;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonOption)
};

/** The menu item of an option with an image or a drawable: the tick, then the icon and the
    text as the look-and-feel draws popup items. A text holding "<end>" shows what follows
    it in the shortcut column. A drawable without an image is rendered once, at the item
    height times the main display's scale.

    Owned by the popup menu (reference counted by JUCE). Message thread only. */
class IconItemComponent : public juce::PopupMenu::CustomComponent
{
public:
    IconItemComponent (const juce::String& itemText, bool isEnabled, bool isTicked, const juce::Image& icon,
                       const juce::Drawable* iconDrawable, int itemHeight);
    ~IconItemComponent() override;

    void paint (juce::Graphics& g) override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::Image& getImage() const noexcept { return image; }
    bool isTicked() const noexcept { return ticked; }
    bool isItemEnabled() const noexcept { return enabled; }

    static int getLiveCount() noexcept { return liveCount.load(); }

private:
    juce::Image image;
    const juce::Drawable* drawable = nullptr;
    std::unique_ptr<juce::DrawableImage> drawableImage;
    bool ticked = false, enabled = true;
    int itemHeight = -1;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (IconItemComponent)
};

/** The menu item of an option that stands for a user-editable data-source row: its text
    with a small "X" button at the right edge. The button marks the option for removal in
    its owner and closes the menu with the item's id, which makes the owner ask for a
    confirmation before removing the row.

    Owned by the popup menu (reference counted by JUCE); the owner is held weakly. Message
    thread only. */
class DeletableItemComponent : public juce::PopupMenu::CustomComponent,
                               private juce::Button::Listener
{
public:
    static constexpr int deleteButtonSize = 18;

    DeletableItemComponent (const juce::String& itemText, int optionId, StylableImageButtonComponent* owner, bool isTicked);
    ~DeletableItemComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }
    int getOptionId() const noexcept { return optionId; }
    bool isTicked() const noexcept { return ticked; }

    static int getLiveCount() noexcept { return liveCount.load(); }

private:
    void buttonClicked (juce::Button* button) override;

    juce::TextButton deleteButton { "X", "delete" };
    int optionId = 0;
    juce::Component::SafePointer<juce::Component> owner;
    bool ticked = false;

    static std::atomic<int> liveCount;

    JUCE_DECLARE_NON_COPYABLE (DeletableItemComponent)
};

/** A menu item text split at "<end>": the text before it and the shortcut text after it. */
struct MenuItemTexts
{
    juce::String text, shortcut;
    static MenuItemTexts split (const juce::String& itemText);
};
} // namespace sorvane
