#pragma once

#include "foundation/layout/RelativeBounds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace settings
{
/** The label of a settings row: named after the setting's text and showing
    that text followed by ":", bold, 14 pixels high, centred left. */
class SettingsLabel : public juce::Label
{
public:
    explicit SettingsLabel (const juce::String& text);
};

/** A preference page: rows of a label and an editor component, one under the other.

        auto* page = new settings::PropertyPage();
        page->addProperty ("Volume", "Master volume", volumeSlider, 20);
        page->setLayout ("50%c 0 540 590");

    The page owns every child it is given (editors and the labels it makes) and
    deletes them all when it is destroyed. Without a layout rectangle the rows
    fill the page 10 pixels in from the left, top and right edges. Message thread only.
*/
class PropertyPage : public juce::Component
{
public:
    PropertyPage() = default;
    ~PropertyPage() override;

    /** Adds a row; takes ownership of `editor`. Drops the layout rectangle, so
        set the layout after the rows are added. */
    virtual void addProperty (const juce::String& text, const juce::String& tooltip, juce::Component* editor,
                              int height);
    /** 43 pixels per row plus 10. */
    virtual int getPreferredHeight() const;
    /** A `trelm::RelativeBounds` text placing the rows inside the page; empty removes it. */
    virtual void setLayout (const juce::String& expression);
    virtual int getRowCount() const;
    virtual void layoutRows();

    void resized() override { layoutRows(); }

    juce::Component* getEditor (int row) const { return editors.at ((size_t) row); }
    SettingsLabel* getLabel (int row) const { return labels.at ((size_t) row); }
    int getRowHeight (int row) const { return heights.at ((size_t) row); }
    bool hasLayout() const noexcept { return layoutSet; }

protected:
    std::vector<juce::Component*> editors;
    std::vector<SettingsLabel*> labels;
    std::vector<int> heights;
    bool layoutSet = false;
    trelm::RelativeBounds layout;

private:
    JUCE_DECLARE_NON_COPYABLE (PropertyPage)
};

/** A page of every setting that shows only the rows matching a search box.

    The search text is split at white space, double-quoted runs kept together
    (without their quotes); a row matches when every token is contained,
    ignoring case, in one of its editor's name, its label's text or its label's
    tooltip. While the box is empty no row is shown. Message thread only.
*/
class SearchablePropertyPage : public PropertyPage, public juce::TextEditor::Listener
{
public:
    SearchablePropertyPage();
    ~SearchablePropertyPage() override;

    virtual bool matches (const juce::Label& label, const juce::Component& editor) const;

    void layoutRows() override;
    void textEditorTextChanged (juce::TextEditor&) override;

    juce::TextEditor& getSearchBox() noexcept { return *searchBox; }
    const juce::String& getSearchText() const noexcept { return searchText; }
    const juce::StringArray& getTokens() const noexcept { return tokens; }

private:
    juce::String searchText;
    juce::StringArray tokens;
    juce::TextEditor* searchBox;
};
} // namespace settings
