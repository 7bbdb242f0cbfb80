#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "skin/core/LayoutComponentStyle.h"

#include <memory>

namespace sorvane
{
class LayoutComponent;
}

namespace samples
{
/** What a browser list box shows and is built from, whatever view its rows come from: a
    scrolling list whose rows are live skin components built from a cell template (a block
    of skin elements with "{{name}}" arguments) and filled with the row's values, with an
    optional header row (search field, clear button, sort and user-filter choices) and the
    template's click scripts. The database list box and the files list box are this with
    their view behind the few operations below.

    Rows read the view without a transaction of their own: the connection's transactions
    belong to the writers (the pack jobs). Click scripts are built with `buildRowScript`,
    so a row's values reach the script only as string literals.

    Threads: message thread only; the views deliver their notifications there. */
class ViewListBoxComponent : public juce::Component,
                             public juce::ListBoxModel,
                             public juce::Button::Listener,
                             public juce::TextEditor::Listener,
                             public juce::ComboBox::Listener,
                             public juce::Timer,
                             public juce::AsyncUpdater,
                             public juce::ComponentListener
{
public:
    static constexpr int headerHeight = 30;
    static constexpr int searchDelayMs = 200;
    static constexpr juce::uint32 darkGrey = 0xff323232;

    ~ViewListBoxComponent() override;

    /** Stores the template (XML of one or more elements) and builds the template component
        from it; schedules an update of the list. */
    void setCellTemplate (const juce::String& templateText);
    /** Items "label:column" (or "column"): each gives an ascending and a descending entry. */
    void setSortColumns (const juce::StringArray& items);
    /** Items "label:condition" (or "label" for no condition). */
    void setUserFilterableColumns (const juce::StringArray& items);
    void setHeaderVisible (bool shouldBeVisible);
    bool isHeaderVisible() const noexcept { return headerVisible; }

    /** Starts listening to the view, takes the row height from the template's "height",
        and scrolls to the first row. */
    void registerWithView();

    /** Deselects every row (which tells the listeners). */
    void clearSelection();
    /** The index of the selected row; -1 when none. */
    int getSelectedRow() const;
    /** The view's value of that column in the selected row. */
    juce::String getSelectedValue (const juce::String& columnName);

    juce::ListBox& getList() noexcept { return list; }
    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::ComboBox& getSortChoice() noexcept { return sortChoice; }
    juce::ComboBox& getUserFilterChoice() noexcept { return userFilterChoice; }
    sorvane::LayoutComponent* getTemplateComponent() const noexcept { return templateComponent.get(); }
    const juce::StringArray& getTemplateArguments() const noexcept { return templateArguments; }
    const juce::StringArray& getSortEntries() const noexcept { return sortEntries; }
    const juce::StringArray& getUserFilterEntries() const noexcept { return userFilterEntries; }

    /** The row's values by argument name: column values, then "APP_" function values. */
    juce::StringPairArray getRowValues (int row);

    // juce::ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;
    juce::var getDragSourceDescription (const juce::SparseSet<int>& rowsToDescribe) override;

    // juce::Component
    void resized() override;

    // juce::Button::Listener
    void buttonClicked (juce::Button* button) override;
    // juce::TextEditor::Listener
    void textEditorTextChanged (juce::TextEditor& editor) override;
    // juce::ComboBox::Listener
    void comboBoxChanged (juce::ComboBox* box) override;
    // juce::Timer
    void timerCallback() override;
    // juce::AsyncUpdater
    void handleAsyncUpdate() override;
    // juce::ComponentListener
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;

protected:
    /** The widths of the sort choice and of the user-filter choice in the header. */
    ViewListBoxComponent (int sortWidth, int filterWidth);

    // The view behind the list.
    virtual int getViewRowCount() = 0;
    virtual juce::String getViewValue (int row, const juce::String& columnName) = 0;
    virtual bool isViewAppFunction (const juce::String& name) = 0;
    /** Adds the function's value to `values` when it has one. */
    virtual void resolveViewAppFunction (const juce::String& name, juce::StringPairArray& values) = 0;
    /** The text a drag of those rows (in row order) carries. */
    virtual juce::String describeRows (const juce::Array<int>& rows) = 0;
    virtual void listenToView() = 0;
    /** The header's requests; a view that has no such setting ignores them. */
    virtual void applySearchText (const juce::String& text) = 0;
    virtual void applySort (const juce::String& column, bool ascending) = 0;
    virtual void applyUserFilter (const juce::StringArray& conditions) = 0;
    /** Tells the list box's own listeners that the selection changed. */
    virtual void tellSelectionChanged() = 0;
    /** The source name click scripts run under. */
    virtual const char* getScriptSourceName() const = 0;

    /** Makes this the list's model: the subclass's constructor calls it once its view is
        reachable, since the list asks for its rows at once. */
    void attachModel();

    /** Stops the timer and the pending update and deletes the template component and the
        rows: the subclass's destructor calls it before it lets go of the view. */
    void releaseRows();

    /** Puts the list's rows on screen again (the view changed). */
    void updateListContent();

private:
    void buildTemplateComponent();
    static juce::StringArray withNestedNames (const juce::StringArray& names);
    sorvane::LayoutComponent* buildFromTemplate (bool index) const;
    sorvane::LayoutComponent* makeRowComponent();
    /** The component as a row built from the current template; null when it is none. */
    sorvane::LayoutComponent* asCurrentRow (juce::Component* component) const;
    /** The template's style at the row's size into the row; true when that changed it. */
    bool applyRowStyle (sorvane::LayoutComponent& row);
    static void layOutRow (sorvane::LayoutComponent& row);
    void runClickScript (int row, bool doubleClick);
    void setUpColours();

    const int sortChoiceWidth, filterChoiceWidth;

    juce::ListBox list;
    bool headerVisible = false;
    juce::StringArray sortEntries;
    juce::StringArray userFilterEntries;
    juce::TextEditor searchField;
    juce::TextButton clearButton { "x" };
    juce::ComboBox sortChoice, userFilterChoice;

    juce::String cellTemplate;
    /** The template parsed once; every row is built from it. */
    std::unique_ptr<juce::XmlElement> templateXml;
    std::unique_ptr<sorvane::LayoutComponent> templateComponent;
    sorvane::LayoutComponentStyle templateStyle;
    juce::StringArray templateArguments;
    /** `templateArguments` parted, in order, into the names the view answers with a column
        value and the "APP_" function names: which is which depends on the name alone. */
    juce::StringArray columnArguments, functionArguments;
    /** Counts the templates set; each row carries the count of the one it was built from. */
    int templateGeneration = 0;
    static const juce::Identifier templateGenerationProperty;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewListBoxComponent)
};

/** The listeners of a browser list box, told with the list box's own type. */
template <typename ListBoxType>
class ListBoxListeners
{
public:
    /** Told on the message thread, most recently added first. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged (ListBoxType* listBox) = 0;
    };

    /** Adds once (null is ignored) and then tells it `selectionChanged` at once. */
    void addListener (Listener* listener)
    {
        if (listener == nullptr)
            return;
        listeners.addIfNotAlreadyThere (listener);
        listener->selectionChanged (static_cast<ListBoxType*> (this));
    }

    void removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

protected:
    void callListeners()
    {
        // A listener may remove itself (or one before it) while it is told.
        for (int i = listeners.size(); --i >= 0;)
            if (i < listeners.size())
                listeners.getUnchecked (i)->selectionChanged (static_cast<ListBoxType*> (this));
    }

private:
    juce::Array<Listener*> listeners;
};
} // namespace samples
