#pragma once

#include "database/browser/FilesView.h"
#include "database/browser/ViewListBoxComponent.h"

namespace samples
{
/** The list box of the skin's folder browser: the rows of one files view as live skin
    components built from a cell template, as the database list box shows database rows.
    Clicks on rows run the template's "onClick" and "onDblClick" scripts under the source
    name "FilesViewListBoxComponent"; a drag of rows carries "filesystem", "|" and the
    rows' paths as a JSON array of strings (`LayoutComponent::filePathsText`), since a file
    name may hold any separator.

    The header exists, its choices 110 pixels wide, but the folder browser keeps it hidden:
    text typed in its search field is not applied to the view, and the sort choice only
    stores its request in the view (the rows keep the file system's order).

        FilesViewListBoxComponent box (view);
        box.setCellTemplate ("<label>{{fileName}}</label>");
        box.setHeaderVisible (false);
        box.registerWithView();

    The view is not owned and must outlive the list box. Threads: message thread only; the
    view's notifications reach the list through one asynchronous update. */
class FilesViewListBoxComponent : public ViewListBoxComponent,
                                  public FilesView::Listener,
                                  public ListBoxListeners<FilesViewListBoxComponent>
{
public:
    /** Told of selection changes; see ListBoxListeners. */
    using Listener = ListBoxListeners<FilesViewListBoxComponent>::Listener;

    static constexpr int choiceWidth = 110;

    explicit FilesViewListBoxComponent (FilesView& view);
    ~FilesViewListBoxComponent() override;

    FilesView& getView() const noexcept { return view; }

    /** The "id" of the selected row; -2 when no row is selected. */
    int64_t getSelectedRowId();

    // FilesView::Listener
    void filesViewContentChanged (FilesView*) override;

private:
    int getViewRowCount() override;
    juce::String getViewValue (int row, const juce::String& columnName) override;
    bool isViewAppFunction (const juce::String& name) override;
    void resolveViewAppFunction (const juce::String& name, juce::StringPairArray& values) override;
    juce::String describeRows (const juce::Array<int>& rows) override;
    void listenToView() override;
    void applySearchText (const juce::String&) override {}
    void applySort (const juce::String& column, bool ascending) override;
    void applyUserFilter (const juce::StringArray&) override {}
    void tellSelectionChanged() override { callListeners(); }
    const char* getScriptSourceName() const override { return "FilesViewListBoxComponent"; }

    FilesView& view;
};
} // namespace samples
