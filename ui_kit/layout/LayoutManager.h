#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kelt
{
/** Places the children of a hand-built panel in a row or a column.

    A manager holds an ordered list of items (components, nested managers,
    spacers), each with a fixed size or -1, which makes it stretch; layOut cuts
    a rectangle among them. Nested managers give grids:

        auto* row = new kelt::HorizontalLayoutManager();
        row->addComponent (&label, 80);
        row->addStretchingComponent (&field);
        column.addManager (row, 24);
        ...
        void resized() override { column.layOut (getLocalBounds()); }

    The manager owns nested managers (deleted by clear and the destructor) and
    never owns components: a component must outlive the manager's last layOut.
    Nothing watches the components; owners call layOut themselves. Message
    thread only. */
class LayoutManager
{
public:
    enum class ItemKind { manager = 0, component = 1, spacer = 2 };

    struct Item
    {
        ItemKind kind = ItemKind::spacer;
        LayoutManager* manager = nullptr;     // owned by the list
        juce::Component* component = nullptr; // not owned
        int spacerTag = 0;
        bool fixed = true;
        int size = 0;
        juce::Rectangle<int> bounds;          // what the last layOut gave
    };

    LayoutManager() = default;
    virtual ~LayoutManager();

    virtual void layOut (const juce::Rectangle<int>& area) = 0;

    void addComponent (juce::Component* component, int size);
    void addStretchingComponent (juce::Component* component) { addComponent (component, -1); }
    void addManager (LayoutManager* manager, int size);
    void addSpacer (int tag, int size);

    void setMargins (int newXMargin, int newYMargin);
    void setSpacing (int newHorizontalGap, int newVerticalGap);

    int getNumItems() const noexcept { return (int) items.size(); }
    const Item& getItem (int index) const { return items[(size_t) index]; }

    /** Deletes the nested managers (not the components) and empties the list. */
    void clear();

protected:
    /** Twice the margin along the axis, the fixed sizes, and a gap between
        every two items (stretching ones included). */
    int getFixedExtent (bool horizontal) const;
    void place (Item& item, juce::Rectangle<int> bounds);

    int xMargin = 0, yMargin = 0;
    int horizontalGap = 0, verticalGap = 0;
    std::vector<Item> items;

private:
    JUCE_DECLARE_NON_COPYABLE (LayoutManager)
};

/** Items side by side, left to right; stretching items share the width left
    after the fixed ones, the first few taking one extra pixel each. */
class HorizontalLayoutManager : public LayoutManager
{
public:
    void layOut (const juce::Rectangle<int>& area) override;
};

/** Items one under another, top to bottom; the column form of the row. */
class VerticalLayoutManager : public LayoutManager
{
public:
    void layOut (const juce::Rectangle<int>& area) override;
};

/** Fixed-size items side by side, the whole row centred in the width.
    A stretching item takes no space here (its width is 0). */
class HorizontallyCentredLayoutManager : public LayoutManager
{
public:
    void layOut (const juce::Rectangle<int>& area) override;
};
} // namespace kelt
