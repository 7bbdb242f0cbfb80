/*
 * Builds the button's option list from XML elements or from data-source rows, and shows it as an
 * asynchronous popup menu with its own item components for icons and deletable rows. Both inputs
 * end in `addOption`, and a data-source row n gets the option id n + 1, which selection,
 * availability and menu results rely on. When the menu ends, its result id goes to `menuFinished`,
 * which posts the selection to the widget. A delete button marks its option in `pendingRemovalId`
 * before closing the menu, so the same id then means removal. The removal is confirmed
 * asynchronously, and the row is checked again before it goes.
 */
#include "skin/widgets/StylableImageButtonOptions.h"

#include "framework/program/MainWindowMarker.h"
#include "skin/core/DataSource.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/core/SkinSource.h"
#include "skin/widgets/StylableImageButtonComponent.h"

namespace sorvane
{
namespace
{
// Unscaled height for a rendered drawable icon when the item height is 0 or below.
constexpr int defaultIconItemHeight = 14;

/** The menu's end, reached through a weak reference: nothing once the widget is gone. */
void optionMenuEnded (int result, StylableImageButtonComponent* button)
{
    if (button != nullptr)
        button->menuFinished (result);
}

/** The scale of the display that holds the middle of the program's main window (the
    primary display without one). */
float mainDisplayScale()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* display = nullptr;
    if (auto* window = program::MainWindowMarker::getMainWindow())
        display = displays.getDisplayForPoint (window->getScreenBounds().getCentre());
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    // With no display at all the scale is 1, so icon sizes stay usable.
    return display != nullptr ? (float) display->scale : 1.0f;
}

/** The skin path the look-and-feel cache gives an image name; empty for an unknown name. */
juce::String iconPath (const juce::String& imageName)
{
    if (imageName.isEmpty())
        return {};
    // The cache is not created just to look up a name; without it the path is empty and the option
    // has no icon.
    if (auto* cache = LookAndFeelCache::getInstanceWithoutCreating())
        return cache->getIcon (imageName);
    return {};
}

// Matches ".svg" anywhere in the path, in lower case only.
bool isDrawablePath (const juce::String& path)
{
    return path.contains (".svg");
}

std::unique_ptr<ButtonOption> makeSeparator (int dataSourceRow)
{
    auto separator = std::make_unique<ButtonOption>();
    // A separator can carry an editable row's number, so `addOptionToMenu` must test for
    // separators before it tests `dataSourceRow`; otherwise the line would become a deletable
    // item.
    separator->dataSourceRow = dataSourceRow;
    return separator;
}

// In a list of three, index 1 inserts before the second entry, while -1, 3 or 7 all append. Takes
// ownership of the option.
void insertAt (std::vector<std::unique_ptr<ButtonOption>>& list, int index, std::unique_ptr<ButtonOption> option)
{
    if (index < 0 || index >= (int) list.size())
        list.push_back (std::move (option));
    else
        list.insert (list.begin() + index, std::move (option));
}
} // namespace

//==============================================================================
bool ButtonOption::isEnabled (juce::ModifierKeys modifiers) const
{
    // Exactly "true" or "1" enables the option. Any other text, "TRUE" included, leaves it to the
    // modifier keys below.
    const auto& enabled = enabledText.getText();
    if (enabled == "true" || enabled == "1")
        return true;
    return enabledOnKeyboardModifier && (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown());
}

// Separates the label from its shortcut at the first "<end>": "Save<end>Ctrl+S" gives "Save" and
// "Ctrl+S". Text without the marker is all label.
MenuItemTexts MenuItemTexts::split (const juce::String& itemText)
{
    const auto end = itemText.indexOf ("<end>");
    if (end < 0)
        return { itemText, {} };
    // 5 is the length of "<end>".
    return { itemText.substring (0, end), itemText.substring (end + 5) };
}

//==============================================================================
std::atomic<int> IconItemComponent::liveCount { 0 };

// The `true` given to `CustomComponent` lets a click anywhere on the item choose it and close the
// menu. The whole text, shortcut included, is kept as the component's name, which `paint` and
// `getIdealSize` read back.
IconItemComponent::IconItemComponent (const juce::String& itemText, bool isEnabled, bool isTicked, const juce::Image& icon,
                                      const juce::Drawable* iconDrawable, int height)
    : juce::PopupMenu::CustomComponent (true), image (icon), drawable (iconDrawable), ticked (isTicked),
      enabled (isEnabled), itemHeight (height)
{
    ++liveCount;
    setName (itemText);

    // A valid raster image wins over the drawable. The drawable is rendered just once, here;
    // `paint` then uses the finished picture.
    if (drawable != nullptr && ! image.isValid())
    {
        // The picture is sized in physical pixels: with no item height and a display scale of 1.5
        // it is 14 * 1.5 = 21 pixels square.
        const auto size = (int) ((float) (itemHeight > 0 ? itemHeight : defaultIconItemHeight) * mainDisplayScale());
        // One pixel is kept free on each side, so a size of 2 or less would leave no area to draw
        // in.
        if (size > 2)
        {
            image = juce::Image (juce::Image::ARGB, size, size, true);
            juce::Graphics g (image);
            // Drawn centred and shrunk to fit if needed, but not enlarged when it is smaller than
            // the area.
            drawable->drawWithin (g, juce::Rectangle<float> (1.0f, 1.0f, (float) size - 2.0f, (float) size - 2.0f),
                                  juce::RectanglePlacement (juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize),
                                  1.0f);
        }
    }

    // `drawPopupMenuItem` takes its icon as a drawable, so the image is wrapped once here instead
    // of at every paint. Without an image the pointer stays null and no icon is passed.
    if (image.isValid())
        drawableImage = std::make_unique<juce::DrawableImage> (image);
}

IconItemComponent::~IconItemComponent()
{
    --liveCount;
}

void IconItemComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    getLookAndFeel().getIdealPopupMenuItemSize (getName(), false, itemHeight, idealWidth, idealHeight);
    // The look-and-feel measures the text alone, so the icon's width is added: 80 for the text and
    // 21 for the icon make 101.
    if (image.isValid())
        idealWidth += image.getWidth();
}

void IconItemComponent::paint (juce::Graphics& g)
{
    const auto texts = MenuItemTexts::split (getName());
    const auto width = getWidth(), height = getHeight();
    // The tick column grows with the row: a height of 20 gives 25, and the item itself is then
    // drawn from x = 21.
    const auto tickWidth = height * 5 / 4;
    const auto highlighted = isItemHighlighted();
    auto& lookAndFeel = getLookAndFeel();

    if (highlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (1, 1, width - 2, height - 2);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId));
    }

    if (ticked)
    {
        const auto fontHeight = lookAndFeel.getPopupMenuFont().getHeight();
        const auto tick = lookAndFeel.getTickShape (1.0f);
        const juce::Rectangle<float> area (2.0f, (float) height / 2.0f - fontHeight / 2.0f, (float) (tickWidth - 4), fontHeight);
        // The `true` keeps the tick's proportions when it is scaled into the area.
        g.fillPath (tick, tick.getTransformToScaleToFit (area, true));
    }

    // Restores the graphics state at the end of the paint, so the shifted origin does not leak
    // out.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOrigin (tickWidth - 4, 0);
    lookAndFeel.drawPopupMenuItem (g, { 0, 0, width, height }, false, enabled, highlighted, ticked && image.isValid(), false,
                                   texts.text, texts.shortcut, drawableImage.get(), nullptr);
}

//==============================================================================
std::atomic<int> DeletableItemComponent::liveCount { 0 };

DeletableItemComponent::DeletableItemComponent (const juce::String& itemText, int id, StylableImageButtonComponent* button,
                                                bool isTicked)
    : juce::PopupMenu::CustomComponent (true), optionId (id), owner (button), ticked (isTicked)
{
    ++liveCount;
    setName (itemText);
    deleteButton.addListener (this);
    addAndMakeVisible (deleteButton);
}

DeletableItemComponent::~DeletableItemComponent()
{
    deleteButton.removeListener (this);
    --liveCount;
}

void DeletableItemComponent::resized()
{
    deleteButton.setBounds (getWidth() - deleteButtonSize, juce::roundToInt ((getHeight() - deleteButtonSize) / 2.0),
                            deleteButtonSize, deleteButtonSize);
}

void DeletableItemComponent::getIdealSize (int& idealWidth, int& idealHeight)
{
    // The look-and-feel's size is enlarged by half in height and a quarter in width, by integer
    // division: 100 x 20 becomes 125 x 30. The delete button takes its space from the right end of
    // the row.
    getLookAndFeel().getIdealPopupMenuItemSize (getName(), false, -1, idealWidth, idealHeight);
    idealHeight += idealHeight / 2;
    idealWidth += idealWidth / 4;
}

void DeletableItemComponent::paint (juce::Graphics& g)
{
    const auto texts = MenuItemTexts::split (getName());
    getLookAndFeel().drawPopupMenuItem (g, getLocalBounds(), false, true, isItemHighlighted(), ticked, false, texts.text,
                                        texts.shortcut, nullptr, nullptr);
}

void DeletableItemComponent::buttonClicked (juce::Button* button)
{
    if (button != &deleteButton)
        return;
    // The mark has to be set before the item is triggered, because `menuFinished` tells a removal
    // from a plain choice by comparing the result with it. If the owner is already gone, no mark
    // is set and the menu still closes.
    if (auto* button = dynamic_cast<StylableImageButtonComponent*> (owner.getComponent()))
        button->setPendingRemovalId (optionId);
    // The menu closes with this item's id, which the owner reads as the removal request.
    triggerMenuItem();
}

//==============================================================================
// The option list of the image button

void StylableImageButtonComponent::readOption (const juce::XmlElement& element)
{
    // Without a layout manager there is nothing to rule the element out, so the option is read.
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
        if (! manager->isElementEnabled (element))
            return;

    const auto id = element.getIntAttribute ("id", 0);
    const auto parentId = element.getIntAttribute ("parentId", 0);
    const auto* first = element.getFirstChildElement();
    // The option's text counts only when it is the element's first child; if another element comes
    // first the text is empty.
    const auto text = first != nullptr && first->isTextElement() ? first->getText() : juce::String();

    // A separator keeps its parent and may land in a sub-menu, whereas a header goes into the
    // top-level list whatever its `parentId`.
    if (text == DataSourceBase::separatorText)
        addSeparator (parentId);
    else if (text.startsWith (DataSourceBase::headingPrefix))
        addSectionHeader (text.fromFirstOccurrenceOf (DataSourceBase::headingPrefix, false, false));
    else
    {
        // The row of -1 marks an option that belongs to no data-source row, so `addOptionToMenu`
        // gives it no delete button.
        addOption (text, id, parentId, -1, -1, element.getStringAttribute ("imageUri"),
                   element.getStringAttribute ("selectedImageUri"), element.getStringAttribute ("onSelected"),
                   element.getStringAttribute ("enabled", "true"), element.getBoolAttribute ("enabledOnKeyboardModifier", false));
        // Must follow `addOption`, since `setSelectedId` looks the id up in the list. The
        // selection is made with notification.
        if (element.getBoolAttribute ("selected", false))
            setSelectedId (id, false);
    }
}

// Pending separators go with the options; one left over would put a line before the first option
// of the rebuilt list. `selectedIds` is not touched here.
void StylableImageButtonComponent::clearOptions()
{
    options.clear();
    headerPending = false;
    separatorPending.clear();
}

void StylableImageButtonComponent::addOption (const juce::String& text, int id, int parentId, int insertIndex, int dataSourceRow,
                                              const juce::String& imageUri, const juce::String& selectedImageUri,
                                              const juce::String& onSelected, const juce::String& enabledText,
                                              bool enabledOnKeyboardModifier)
{
    // Despite its name, `headerPending` stands for a separator waiting in the top-level list.
    // Sub-menus keep theirs in `separatorPending`, keyed by the parent's id.
    if (headerPending)
    {
        headerPending = false;
        insertAt (options, insertIndex, makeSeparator (dataSourceRow));
    }

    auto option = std::make_unique<ButtonOption>();
    option->text = text;
    option->id = id;
    option->parentId = parentId;
    option->dataSourceRow = dataSourceRow;
    option->enabledText.setText (enabledText);
    option->onSelected.setText (onSelected);
    option->enabledOnKeyboardModifier = enabledOnKeyboardModifier;
    option->isSectionHeader = id == 0;

    const auto path = iconPath (imageUri);
    const auto selectedPath = iconPath (selectedImageUri);
    // Without a skin source the option is still added, with text but no icons. Paths holding
    // ".svg" are loaded as drawables and the others as images, so one path never fills both.
    if (skinSource != nullptr)
    {
        if (path.isNotEmpty() && ! isDrawablePath (path))
            option->image = skinSource->getImage (path, -1);
        if (selectedPath.isNotEmpty() && ! isDrawablePath (selectedPath))
            option->selectedImage = skinSource->getImage (selectedPath, -1);
        if (isDrawablePath (path))
            option->drawable = skinSource->getDrawable (path);
        if (isDrawablePath (selectedPath))
            option->selectedDrawable = skinSource->getDrawable (selectedPath);
    }
    // An option without its own selected image keeps the normal one while selected.
    if (! option->selectedImage.isValid())
        option->selectedImage = option->image;

    if (parentId == 0)
    {
        insertAt (options, insertIndex, std::move (option));
        return;
    }

    // An option whose parent is not in the list has no menu to go into: it is dropped.
    auto* parent = findTopLevelOption (parentId);
    if (parent == nullptr)
        return;
    // Clearing the flag lets only the next child get the separator; the map entry stays and can be
    // set again.
    if (auto pending = separatorPending.find (parentId); pending != separatorPending.end() && pending->second)
    {
        pending->second = false;
        insertAt (parent->children, insertIndex, makeSeparator (-1));
    }
    insertAt (parent->children, insertIndex, std::move (option));
}

void StylableImageButtonComponent::addSeparator (int parentId)
{
    if (parentId == 0)
    {
        // Only a flag is set, so several separators in a row become a single line.
        headerPending = ! options.empty();
        return;
    }
    auto* parent = findTopLevelOption (parentId);
    // An unknown parent or an empty sub-menu stores false, which also cancels an earlier request
    // for that id.
    separatorPending[parentId] = parent != nullptr && ! parent->children.empty();
}

void StylableImageButtonComponent::addSectionHeader (const juce::String& text)
{
    // A separator asked for before the header goes before it, not after it.
    if (std::exchange (headerPending, false))
        options.push_back (makeSeparator (-1));

    auto header = std::make_unique<ButtonOption>();
    header->text = text;
    header->isSectionHeader = true;
    options.push_back (std::move (header));
}

// Searches front to back without excluding 0, an id that section headers share. `addOption` and
// `addSeparator` deal with a parent of 0 before calling it.
ButtonOption* StylableImageButtonComponent::findTopLevelOption (int id) const
{
    for (const auto& option : options)
        if (option->id == id)
            return option.get();
    return nullptr;
}

// Searches from the end, looking at each option and then its children, so of several options with
// the same id the one placed last is found.
ButtonOption* StylableImageButtonComponent::findOption (int id) const
{
    // Section headers have the id 0, so it cannot name a single option.
    if (id == 0)
        return nullptr;
    for (auto option = options.rbegin(); option != options.rend(); ++option)
    {
        if ((*option)->id == id)
            return option->get();
        for (auto child = (*option)->children.rbegin(); child != (*option)->children.rend(); ++child)
            if ((*child)->id == id)
                return child->get();
    }
    return nullptr;
}

const ButtonOption* StylableImageButtonComponent::getOption (int index) const
{
    // Negative positions give null as well.
    return juce::isPositiveAndBelow (index, (int) options.size()) ? options[(size_t) index].get() : nullptr;
}

// One level of children covers the whole list, because `addOption` accepts only top-level options
// as parents. The visitor must not add or remove options, as that would invalidate the loops.
void StylableImageButtonComponent::forEachOption (const std::function<void (ButtonOption&)>& visit) const
{
    for (const auto& option : options)
    {
        visit (*option);
        for (const auto& child : option->children)
            visit (*child);
    }
}

void StylableImageButtonComponent::setOptionEnabled (int id, bool enabled)
{
    auto* option = findOption (id);
    if (option == nullptr)
        return;
    const auto selected = getSelectedOptionIds().count (id) != 0;
    option->enabledText.setText (selected || enabled ? "true" : "false");
}

//==============================================================================
void StylableImageButtonComponent::dataSourceChanged (DataSourceBase& source)
{
    // The list is emptied before the source is checked, so a call from a source that is not the
    // button's own leaves no options behind.
    clearOptions();
    if (&source != getDataSource())
    {
        refresh();
        return;
    }

    noSelection = source.getFirstSelectedIndex() < 0;
    // Selecting with notification reaches listeners, and these may delete the button. The loop
    // therefore tests `self` before each row, and selecting is the last thing a pass does; code
    // added after it would need its own check.
    const juce::Component::SafePointer<StylableImageButtonComponent> self (this);

    // The id of the latest row that was not a "###" row; separators and headings leave it
    // unchanged.
    int lastParent = 0;
    const auto rows = source.getNumEntries();
    for (int row = 0; row < rows && self != nullptr; ++row)
    {
        const auto entry = source.getEntry (row);
        auto text = entry[DataSourceBase::defaultKey].toString();

        // Separators and headings use up a row number although they add no option for it, which
        // keeps id = row + 1 true for the rows after them.
        if (text == DataSourceBase::separatorText)
        {
            addSeparator (0);
            continue;
        }
        if (text.startsWith (DataSourceBase::headingPrefix))
        {
            addSectionHeader (text.fromFirstOccurrenceOf (DataSourceBase::headingPrefix, false, false));
            continue;
        }

        // A "###" prefix puts the row under the last plain one. Rows "A", "###B", "###C", "D" get
        // ids 1 to 4, with B and C in the sub-menu of 1, so D has id 4 but top-level position 1. A
        // "###" row before any plain row has parent 0 and stays at the top level.
        int parent = 0;
        if (text.startsWith ("###"))
        {
            text = text.substring (3);
            parent = lastParent;
        }
        else
        {
            lastParent = row + 1;
        }

        // Only rows flagged "1" pass on their row number, and it is this number that gives an
        // option its delete button.
        const auto* editable = entry.getVarPointer (DataSourceBase::userEditableEntryTypeKey);
        const auto userEditable = editable != nullptr && editable->toString() == "1";
        addOption (text, row + 1, parent, -1, userEditable ? row : -1, entry["iconUri"].toString(),
                   entry["selectedIconUri"].toString(), entry["onSelectedScript"].toString(), "true", false);

        // A row the source does not report as selected is still chosen if its text equals the
        // current text, which carries the choice over when rows have moved. Availability is
        // applied just to rows that were not chosen.
        if (source.isSelected (row))
            setSelectedId (row + 1, false);
        else if (currentText.isNotEmpty() && currentText == text)
            setSelectedId (row + 1, false);
        else
            setOptionEnabled (row + 1, source.isAvailable (row));
    }

    if (self == nullptr)
        return;
    selectionChanged();
    refresh();
}

void StylableImageButtonComponent::dataSourceSelectionChanged (DataSourceBase& source)
{
    if (&source != getDataSource())
        return;

    // A copy taken under the source's own lock.
    const auto selection = source.getSelection();
    selectedIds.clear();
    if (selection.empty())
    {
        // With nothing selected the button shows its own `name`, and both kinds of icon are
        // cleared so the last option's icon does not remain beside it.
        textPainter.setText (formatDisplayText (name), false);
        textPainter.setIcon ({});
        textPainter.setIconDrawable (nullptr);
    }
    else
    {
        // Silent, because the change came from the source and must not be reported back to it.
        // Index 2 in the source is option id 3.
        for (const auto index : selection)
            setSelectedId (index + 1, true);
    }

    selectionChanged();
    refresh();
}

void StylableImageButtonComponent::dataSourceAvailabilityChanged (DataSourceBase& source)
{
    if (&source != getDataSource())
        return;

    // Each option made from a row follows that row: its id is the row + 1, whereas its
    // position differs from the row once rows sit in sub-menus.
    const auto selected = getSelectedOptionIds();
    forEachOption ([&] (ButtonOption& option)
    {
        // An id of 0 or less would ask the source about a negative row.
        if (option.id <= 0)
            return;
        // Selected options stay enabled even when their row is unavailable, as in
        // `setOptionEnabled`.
        const auto enabled = selected.count (option.id) != 0 || source.isAvailable (option.id - 1);
        option.enabledText.setText (enabled ? "true" : "false");
    });
    refresh();
}

//==============================================================================
void StylableImageButtonComponent::addOptionToMenu (juce::PopupMenu& menu, const ButtonOption& option,
                                                     const std::set<int>& selection) const
{
    const auto ticked = selection.count (option.id) != 0;
    const auto shown = formatDisplayText (option.text);

    // The order of the cases matters. An option with children becomes a sub-menu whatever else it
    // holds, so it cannot be chosen itself. Separators and headers come before the row test, and a
    // deletable row comes before the icon test, so it is shown without its icon.
    if (! option.children.empty())
    {
        juce::PopupMenu subMenu;
        subMenu.setLookAndFeel (&getLookAndFeel());
        // Children become plain menu items: they get no delete button, and only their raster image
        // is passed on.
        for (const auto& child : option.children)
        {
            if (child->isSeparator())
                subMenu.addSeparator();
            else if (child->isSectionHeader)
                subMenu.addSectionHeader (formatDisplayText (child->text));
            else
                subMenu.addItem (child->id, formatDisplayText (child->text), child->isEnabled(),
                                 selection.count (child->id) != 0, child->image);
        }
        // Disabling the parent makes the whole sub-menu unreachable, whatever state its children
        // have.
        menu.addSubMenu (shown, subMenu, option.isEnabled());
    }
    else if (option.isSeparator())
        menu.addSeparator();
    else if (option.isSectionHeader)
        menu.addSectionHeader (shown);
    else if (option.dataSourceRow >= 0)
        menu.addCustomItem (option.id, std::make_unique<DeletableItemComponent> (
                                           shown, option.id, const_cast<StylableImageButtonComponent*> (this), ticked));
    else if (option.image.isValid() || option.drawable != nullptr)
        menu.addCustomItem (option.id, std::make_unique<IconItemComponent> (shown, option.isEnabled(), ticked, option.image,
                                                                            option.drawable.get(), itemHeight));
    else
        menu.addItem (option.id, shown, option.isEnabled(), ticked);
}

juce::PopupMenu StylableImageButtonComponent::buildOptionMenu() const
{
    // Read once, so all items are ticked from the same selection.
    const auto selection = getSelectedOptionIds();
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (const auto& option : options)
        addOptionToMenu (menu, *option, selection);
    return menu;
}

juce::PopupMenu::Options StylableImageButtonComponent::getOptionMenuOptions() const
{
    const auto selection = getSelectedOptionIds();
    // Without an `itemHeight` the rows follow the button's height within 12 to 24: a button 8 high
    // gives 12, 18 gives 18 and 40 gives 24.
    const auto height = itemHeight >= 1 ? itemHeight : juce::jlimit (12, 24, getHeight());
    // The menu opens with the lowest selected id in view, the set being ordered, or id 1 when
    // nothing is selected.
    return juce::PopupMenu::Options()
        .withTargetComponent (const_cast<StylableImageButtonComponent*> (this))
        .withItemThatMustBeVisible (selection.empty() ? 1 : *selection.begin())
        .withMinimumWidth (getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (height);
}

void StylableImageButtonComponent::showOptionList()
{
    // An open menu blocks a second one, which would replace `popupMenu` while it is in use.
    if (options.empty() || menuShown)
        return;

    popupMenu = std::make_unique<juce::PopupMenu> (buildOptionMenu());
    // Set first: a menu that ends at once calls back before showMenuAsync returns.
    menuShown = true;
    popupMenu->showMenuAsync (getOptionMenuOptions(), juce::ModalCallbackFunction::forComponent (optionMenuEnded, this));
}

void StylableImageButtonComponent::menuFinished (int result)
{
    // Reset on every path, dismissal included; otherwise `showOptionList` would refuse to open the
    // menu again.
    menuShown = false;
    popupMenu.reset();

    // With option 4 marked, a result of 4 asks for the removal, while a result of 2 drops the mark
    // and selects option 2.
    if (pendingRemovalId != -1 && result == pendingRemovalId)
    {
        confirmPendingRemoval();
        enablementChanged();
        return;
    }

    // A removal mark the menu did not end with is stale: it must not turn a later plain
    // choice of that row into a removal.
    pendingRemovalId = -1;
    if (result != 0)
    {
        // Posted rather than called, so the listeners of the selection, which may delete the
        // button, run after this callback has returned. The selection is posted ahead of the
        // refresh.
        postToSelf (selectOptionMessage, result);
        postToSelf (menuRefreshMessage, 0);
    }
}

void StylableImageButtonComponent::setRemovalConfirmation (RemovalConfirmation confirmation)
{
    removalConfirmation = std::move (confirmation);
}

void StylableImageButtonComponent::confirmPendingRemoval()
{
    if (pendingRemovalId == -1)
        return;

    auto* source = getDataSource();
    if (source == nullptr)
    {
        // Without a source there is no row to remove, so the mark is dropped.
        pendingRemovalId = -1;
        return;
    }

    // Only top-level options are searched, as these are the only ones given a delete button.
    const ButtonOption* option = nullptr;
    for (auto candidate = options.rbegin(); candidate != options.rend() && option == nullptr; ++candidate)
        if ((*candidate)->id == pendingRemovalId)
            option = candidate->get();
    if (option == nullptr)
        return;

    // The row and its name are copied because the option may be destroyed by a rebuild of the list
    // while the question is open.
    const auto row = option->dataSourceRow;
    const auto rowName = source->getValue (row, DataSourceBase::defaultKey);
    // Cleared before asking, so a menu opened before the answer arrives starts without a mark.
    pendingRemovalId = -1;

    const juce::Component::SafePointer<StylableImageButtonComponent> weak (this);
    // Holds the widget weakly: an answer that arrives after its deletion does nothing.
    auto answer = [weak, rowName, row] (bool confirmed)
    {
        if (auto* widget = weak.getComponent())
            widget->removeRowIfConfirmed (rowName, row, confirmed);
    };

    if (removalConfirmation != nullptr)
    {
        // The callback may answer at once, inside this call, so nothing of the widget is used
        // after it.
        removalConfirmation (rowName, std::move (answer));
        return;
    }

    // Asynchronous: the message thread is never held in a modal loop.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Remove",
                                        "Are you sure you want to remove \"" + rowName + "\"?", {}, {}, nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

void StylableImageButtonComponent::removeRowIfConfirmed (const juce::String& rowName, int row, bool confirmed)
{
    if (! confirmed)
        return;
    // The answer may come after the source changed: only the row asked about goes.
    auto* source = dynamic_cast<DataSource*> (getDataSource());
    // The range is tested before the value is read. If "Bass" was row 3 when asked about and an
    // earlier row has gone since, row 3 now holds another name and nothing is removed. A source
    // that is not a `DataSource` is left alone too.
    if (source != nullptr && row >= 0 && row < source->getNumEntries() && source->getValue (row, DataSourceBase::defaultKey) == rowName)
        source->removeEntry (row, true);
}
} // namespace sorvane
