#include "database/browser/FilesColumnNavigationComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"

namespace samples
{
namespace files_navigation
{
/** The text after the last separator of a path ("" for a root such as "/"). */
juce::String lastPathComponent (const juce::String& path)
{
    const int slash = juce::jmax (path.lastIndexOfChar ('/'), path.lastIndexOfChar ('\\'));
    return path.substring (slash + 1);
}

/** The first child element of an element; null when it has only text or nothing. */
const juce::XmlElement* firstChildElement (const juce::XmlElement& element)
{
    for (const auto* child : element.getChildIterator())
        if (! child->isTextElement())
            return child;
    return nullptr;
}
} // namespace files_navigation

//==============================================================================
FilesColumnNavigationComponent::ShowingWatcher::ShowingWatcher (FilesColumnNavigationComponent& browser)
    : juce::ComponentMovementWatcher (&browser), owner (browser)
{
}

void FilesColumnNavigationComponent::ShowingWatcher::componentVisibilityChanged()
{
    owner.showingChanged();
}

//==============================================================================
FilesColumnNavigationComponent::FilesColumnNavigationComponent() = default;

FilesColumnNavigationComponent::~FilesColumnNavigationComponent()
{
    deleteSlidingPanel();
    while (! columns.empty())
        columns.pop_back();
}

void FilesColumnNavigationComponent::initialiseFromElement (const sorvane::LayoutComponentStyle& style,
                                                            const juce::String&, sorvane::SkinSource* skin,
                                                            sorvane::ScriptHost*, const juce::XmlElement* element)
{
    applyBackgroundColour (style);
    if (element == nullptr)
        return;

    // The accessory needs the sliding panel, which a later "displayStyle" may make or
    // replace: it is built once the whole element has been read.
    const juce::XmlElement* accessory = nullptr;
    for (const auto* child : element->getChildIterator())
    {
        if (readDisplayStyle (*child, style, skin))
            continue;
        if (child->hasTagName ("accessoryComponent"))
        {
            if (auto* content = files_navigation::firstChildElement (*child))
                accessory = content;
        }
        else if (child->hasTagName ("navigationStep"))
        {
            addStep (FilesStepSettings::read (*child));
        }
    }

    if (accessory != nullptr && slidingPanel != nullptr)
        if (auto built = buildAccessory (*accessory))
            slidingPanel->setAccessoryComponent (built.release());
}

std::unique_ptr<sorvane::LayoutComponent> FilesColumnNavigationComponent::buildAccessory (const juce::XmlElement& accessory) const
{
    juce::XmlElement wrapper ("block");
    wrapper.addChildElement (new juce::XmlElement (accessory));
    std::map<juce::String, juce::String> variables;
    return std::unique_ptr<sorvane::LayoutComponent> (
        sorvane::LayoutManager::getInstance().readChildElements (wrapper, nullptr, variables, true, -1, true));
}

void FilesColumnNavigationComponent::slidingPanelMade (kelt::SlidingPanelComponent& panel)
{
    panel.setAlwaysShowTitleRow (true);
    panel.setHideUnavailableButtons (true);
}

//==============================================================================
void FilesColumnNavigationComponent::addStep (const FilesStepSettings& settings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A list reads its folder when it is made: until the widget first shows, steps wait.
    if (! stepsBuilt && ! isShowing())
    {
        pendingSteps.push_back (settings);
        return;
    }
    makeColumn (settings);
}

void FilesColumnNavigationComponent::makeColumn (const FilesStepSettings& settings)
{
    auto column = std::make_unique<ColumnNavigation>();
    column->view = std::make_unique<FilesView>();
    column->view->setup (settings.rootDirectory, settings.filesFilter, {}, true, settings.showHiddenFiles);
    column->cellTemplate = settings.cellTemplate;

    column->listBox = std::make_unique<FilesViewListBoxComponent> (*column->view);
    auto& listBox = *column->listBox;
    listBox.setName (getName() + "-" + settings.rootDirectory);
    listBox.setCellTemplate (settings.cellTemplate);
    listBox.setHeaderVisible (false);
    listBox.registerWithView();
    // Tells this component at once; the column is not in the list yet, so that goes nowhere.
    listBox.addListener (this);

    placeListBox (listBox, files_navigation::lastPathComponent (column->view->getRootFolder()));
    columns.push_back (std::move (column));
    resized();
}

void FilesColumnNavigationComponent::showingChanged()
{
    if (stepsBuilt || buildPosted || ! isShowing())
        return;

    // Built on the next message-loop turn, not inside the notification: the hierarchy is
    // changing under it, and the lists build their rows through the layout manager, which
    // may be in the middle of laying out the page that shows this widget.
    buildPosted = true;
    juce::MessageManager::callAsync ([browser = juce::Component::SafePointer<FilesColumnNavigationComponent> (this)] {
        if (browser != nullptr)
            browser->buildPendingSteps();
    });
}

void FilesColumnNavigationComponent::buildPendingSteps()
{
    if (stepsBuilt)
        return;
    stepsBuilt = true;
    if (pendingSteps.empty())
        return;

    const auto steps = std::move (pendingSteps);
    pendingSteps.clear();
    for (const auto& step : steps)
        addStep (step);

    if (pendingRootFolder.isNotEmpty())
    {
        const auto folder = pendingRootFolder;
        pendingRootFolder.clear();
        setRootFolder (folder);
    }
}

//==============================================================================
void FilesColumnNavigationComponent::setParameter (const juce::String& methodName, const juce::String& argument)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (methodName == "setRootFolder")
        setRootFolder (argument);
}

void FilesColumnNavigationComponent::setRootFolder (const juce::String& path)
{
    if (columns.empty())
    {
        pendingRootFolder = path;
        return;
    }
    // Later columns keep their folders.
    columns.front()->view->setRootFolder (path, true);
    setCurrentColumn (0);
}

void FilesColumnNavigationComponent::setCurrentColumn (int index)
{
    if (index == 0 && ! columns.empty())
    {
        auto& first = *columns.front()->view;
        const auto root = first.getRootFolder();
        auto title = root == FilesView::thisPC ? TRANS ("This PC") : files_navigation::lastPathComponent (root);
        if (title.isEmpty())
            title = "/";
        setPanelTitle (0, title, first.getRowCount());
    }
    ColumnBrowserComponent::setCurrentColumn (index);
}

//==============================================================================
juce::Component* FilesColumnNavigationComponent::getColumnListBox (int index) const
{
    auto* column = getColumn (index);
    return column != nullptr ? column->listBox.get() : nullptr;
}

FilesColumnNavigationComponent::ColumnNavigation* FilesColumnNavigationComponent::getColumn (int index) const
{
    return index >= 0 && index < (int) columns.size() ? columns[(size_t) index].get() : nullptr;
}

void FilesColumnNavigationComponent::selectionChanged (FilesViewListBoxComponent* listBox)
{
    navigateFrom (listBox, true);
}

bool FilesColumnNavigationComponent::openNextColumn (int index, juce::String& title)
{
    auto& column = *columns[(size_t) index];
    const auto path = column.listBox->getSelectedValue ("filePath");
    // A file, nothing selected, or a row without a usable path leads nowhere.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).isDirectory())
        return false;

    title = column.listBox->getSelectedValue ("fileName");
    if (index == (int) columns.size() - 1)
    {
        // The browser grows by one column, like the last one but on the chosen folder.
        FilesStepSettings next;
        next.rootDirectory = path;
        next.filesFilter = column.view->getFilesFilter();
        next.showHiddenFiles = column.view->getShowHiddenFiles();
        next.cellTemplate = column.cellTemplate;
        makeColumn (next);
    }
    else
    {
        columns[(size_t) index + 1]->view->setRootFolder (path, true);
    }
    return true;
}

int FilesColumnNavigationComponent::getColumnRowCount (int index) const
{
    auto* column = getColumn (index);
    return column != nullptr ? column->view->getRowCount() : 0;
}

void FilesColumnNavigationComponent::clearColumnSelection (int index)
{
    if (auto* column = getColumn (index))
        column->listBox->clearSelection();
}
} // namespace samples
