/*
 * Cuts a rectangle into a row or column of items. The adders and setters only record values, which
 * take effect at the next layOut. That call subtracts the fixed extent from the area, shares what
 * is left among the stretching items, and walks the list in order, handing each rectangle to
 * place. Nested managers are laid out recursively through the same path.
 */
#include "ui_kit/layout/LayoutManager.h"

namespace kelt
{
LayoutManager::~LayoutManager()
{
    clear();
}

void LayoutManager::addComponent (juce::Component* component, int size)
{
    Item item;
    item.kind = ItemKind::component;
    item.component = component;
    item.fixed = size != -1;
    item.size = size;
    items.push_back (item);
}

void LayoutManager::addManager (LayoutManager* manager, int size)
{
    Item item;
    item.kind = ItemKind::manager;
    item.manager = manager;
    item.fixed = size != -1;
    item.size = size;
    items.push_back (item);
}

void LayoutManager::addSpacer (int tag, int size)
{
    Item item;
    item.kind = ItemKind::spacer;
    item.spacerTag = tag;
    item.fixed = size != -1;
    item.size = size;
    items.push_back (item);
}

void LayoutManager::setMargins (int newXMargin, int newYMargin)
{
    xMargin = newXMargin;
    yMargin = newYMargin;
}

void LayoutManager::setSpacing (int newHorizontalGap, int newVerticalGap)
{
    horizontalGap = newHorizontalGap;
    verticalGap = newVerticalGap;
}

void LayoutManager::clear()
{
    // Deleting a nested manager runs its own clear, so the whole tree below goes too. A manager
    // must therefore be in only one list, and only once.
    for (auto& item : items)
        if (item.kind == ItemKind::manager)
            delete item.manager;
    items.clear();
}

int LayoutManager::getFixedExtent (bool horizontal) const
{
    int extent = 2 * (horizontal ? xMargin : yMargin);
    for (const auto& item : items)
        if (item.fixed)
            extent += item.size;
    // The check keeps an empty list from wrapping the unsigned size() - 1. With margins of 5, a
    // gap of 4, one item of 80 and one stretching item, the extent is 10 + 80 + 4 = 94.
    if (items.size() >= 2)
        extent += (int) (items.size() - 1) * (horizontal ? horizontalGap : verticalGap);
    return extent;
}

void LayoutManager::place (Item& item, juce::Rectangle<int> bounds)
{
    item.bounds = bounds;
    switch (item.kind)
    {
        case ItemKind::component:
            // setBounds clamps a negative size to zero; nothing is hidden.
            item.component->setBounds (bounds);
            break;
        case ItemKind::manager:
            item.manager->layOut (bounds);
            break;
        case ItemKind::spacer:
            break;
    }
}

namespace
{
struct Shares
{
    int share = 0;
    int rest = 0;
};

Shares shareOut (const std::vector<LayoutManager::Item>& items, int available)
{
    int stretchCount = 0;
    for (const auto& item : items)
        if (! item.fixed)
            ++stretchCount;
    if (stretchCount == 0)
        return {};
    const int share = available / stretchCount;
    // With 100 pixels for three stretching items, share is 33 and rest is 1, giving 34, 33 and 33.
    // If the fixed extent exceeds the area, share and rest are zero or negative, and no extra
    // pixel is handed out.
    return { share, available - stretchCount * share };
}

// Uses up the rest held in shares, so call it exactly once per item, in list order.
int takeExtent (const LayoutManager::Item& item, Shares& shares)
{
    if (item.fixed)
        return item.size;
    int extent = shares.share;
    if (shares.rest > 0)
    {
        ++extent;
        --shares.rest;
    }
    return extent;
}
} // namespace

void HorizontalLayoutManager::layOut (const juce::Rectangle<int>& area)
{
    auto shares = shareOut (items, area.getWidth() - getFixedExtent (true));
    const int top = area.getY() + yMargin;
    const int height = area.getHeight() - 2 * yMargin;
    int left = area.getX() + xMargin;
    for (auto& item : items)
    {
        const int width = takeExtent (item, shares);
        place (item, { left, top, width, height });
        left += width + horizontalGap;
    }
}

void VerticalLayoutManager::layOut (const juce::Rectangle<int>& area)
{
    auto shares = shareOut (items, area.getHeight() - getFixedExtent (false));
    const int left = area.getX() + xMargin;
    const int width = area.getWidth() - 2 * xMargin;
    int top = area.getY() + yMargin;
    for (auto& item : items)
    {
        const int height = takeExtent (item, shares);
        place (item, { left, top, width, height });
        top += height + verticalGap;
    }
}

// The fixed extent already includes both margins, so half the spare width is added after the left
// one. For a width of 200, margins of 10, items of 50 and 60 and a gap of 10, the extent is 140
// and the row starts at 10 + 30 = 40, leaving 40 on the right.
void HorizontallyCentredLayoutManager::layOut (const juce::Rectangle<int>& area)
{
    // An arithmetic shift halves toward minus infinity, also for a row wider
    // than the area.
    int left = area.getX() + xMargin + ((area.getWidth() - getFixedExtent (true)) >> 1);
    const int top = area.getY() + yMargin;
    const int height = area.getHeight() - 2 * yMargin;
    for (auto& item : items)
    {
        // A stretching item has no width but still keeps its gap, matching what getFixedExtent
        // counted.
        const int width = item.fixed ? item.size : 0;
        place (item, { left, top, width, height });
        left += width + horizontalGap;
    }
}
} // namespace kelt
