#pragma once

#include "database/browser/ColumnBrowserComponent.h"
#include "database/browser/FilesView.h"
#include "database/browser/FilesViewListBoxComponent.h"
#include "database/browser/NavigationSteps.h"

#include <memory>
#include <vector>

namespace sorvane
{
class LayoutComponent;
}

namespace samples
{
/** The skin widget of the "filesColumnNavigation" element: a folder browser. Each
    "navigationStep" of the element is one column listing a folder (or, for "%THIS_PC%",
    the file-system roots); choosing a subfolder opens it in the next column, and choosing
    one in the last column adds a column for it.

        <filesColumnNavigation id="files">
          <param name="displayStyle" value="slider"/>
          <accessoryComponent><button id="home"/></accessoryComponent>
          <navigationStep>
            <param name="rootDirectory" value="{{APP_computerDrives}}"/>
            <param name="filesFilter" value="*.wav;*.aif"/>
            <cellTemplate><block class="row"><text>{{fileName}}</text></block></cellTemplate>
          </navigationStep>
        </filesColumnNavigation>

    The columns are built only once the widget is first showing (a list reads its folder
    when it is made), on the message-loop turn after that; a "setRootFolder" asked of the
    widget before then (`setParameter`, as scripts' `invokeMethod` calls it) is applied
    right after they are built. The accessory component goes into the sliding panel's
    title row; without a sliding panel (the "columns" style) it is not built.

    Threads: message thread only. */
class FilesColumnNavigationComponent : public ColumnBrowserComponent, public FilesViewListBoxComponent::Listener
{
public:
    /** One column: its files view and the list box over it, with the template the column
        was made with (a column added by navigation takes it over). */
    class ColumnNavigation
    {
    public:
        ColumnNavigation() = default;
        virtual ~ColumnNavigation() = default;

        // Declared in this order so that the list box, which listens to the view, goes first.
        std::unique_ptr<FilesView> view;
        std::unique_ptr<FilesViewListBoxComponent> listBox;
        juce::String cellTemplate;

        JUCE_DECLARE_NON_COPYABLE (ColumnNavigation)
    };

    FilesColumnNavigationComponent();
    ~FilesColumnNavigationComponent() override;

    juce::String getTypeName() const override { return "filesColumnNavigation"; }
    void initialiseFromElement (const sorvane::LayoutComponentStyle& style, const juce::String& elementText,
                                sorvane::SkinSource* skin, sorvane::ScriptHost* actions,
                                const juce::XmlElement* element) override;
    /** "setRootFolder" (path): the first column shows that folder; asked before the columns
        are built, it waits for them. Other methods do nothing. */
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    /** Adds a column for the step, or keeps the step for later while the columns wait for
        the widget to show. */
    void addStep (const FilesStepSettings& settings);

    int getNumColumns() const override { return (int) columns.size(); }
    juce::Component* getColumnListBox (int index) const override;
    /** Null out of range. */
    ColumnNavigation* getColumn (int index) const;
    bool areStepsBuilt() const noexcept { return stepsBuilt; }
    int getNumPendingSteps() const noexcept { return (int) pendingSteps.size(); }

    void selectionChanged (FilesViewListBoxComponent* listBox) override;

private:
    /** Tells the browser when it starts showing: a change of visibility of the widget or
        of any ancestor, or a change of the hierarchy above it (the watcher follows the new
        ancestors). */
    class ShowingWatcher : public juce::ComponentMovementWatcher
    {
    public:
        explicit ShowingWatcher (FilesColumnNavigationComponent& owner);
        void componentMovedOrResized (bool, bool) override {}
        void componentPeerChanged() override {}
        void componentVisibilityChanged() override;
        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

    private:
        FilesColumnNavigationComponent& owner;
    };

    void slidingPanelMade (kelt::SlidingPanelComponent& panel) override;
    void showingChanged();
    void buildPendingSteps();
    void setRootFolder (const juce::String& path);
    void setCurrentColumn (int index) override;
    bool openNextColumn (int index, juce::String& title) override;
    int getColumnRowCount (int index) const override;
    void clearColumnSelection (int index) override;
    void makeColumn (const FilesStepSettings& settings);
    std::unique_ptr<sorvane::LayoutComponent> buildAccessory (const juce::XmlElement& accessory) const;

    std::vector<std::unique_ptr<ColumnNavigation>> columns;
    bool stepsBuilt = false;
    // Set once the build has been posted, so a second notification before it runs posts none.
    bool buildPosted = false;
    std::vector<FilesStepSettings> pendingSteps;
    juce::String pendingRootFolder;
    ShowingWatcher watcher { *this };

    JUCE_LEAK_DETECTOR (FilesColumnNavigationComponent)
};
} // namespace samples
