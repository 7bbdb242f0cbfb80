#pragma once

#include "packs/storeui/StorePackList.h"
#include "packs/storeui/StorePreview.h"
#include "engine/session/DesktopSessionWindows.h"
#include "ui_kit/widgets/SlidingPanelComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
/** The content of the store window: the catalogue's pack list filling the panel, and the
    page the session last asked for.

        hooks.makeStoreComponent = [] { return std::make_unique<StoreComponent>(); };

    The store (not owned) outlives the panel; the panel owns its list and, made without
    one, the player over the session's preview pad. It listens to the store's catalogue
    without acting on it (the list does). Message thread. */
class StoreComponent : public juce::Component,
                       public StoreItemView,
                       private kelt::SlidingPanelComponent::Listener,
                       private Inapplist::Listener
{
public:
    static constexpr int defaultWidth = 600, defaultHeight = 640;

    /** Over the process-wide store and the session's preview pad. */
    StoreComponent();
    /** Over a given store and preview player (null: no previews). */
    StoreComponent (Store& store, std::unique_ptr<StorePreview> preview);
    ~StoreComponent() override;

    /** The session's page selection. */
    void showItem (int item) override;
    int getPage() const noexcept { return page; }

    StorePackList& getPackList() noexcept { return *packList; }
    StorePreview* getPreview() const noexcept { return preview.get(); }

    void resized() override;

private:
    void slidingPanelChanged (int newIndex) override { page = newIndex; }

    Store& store;
    std::unique_ptr<StorePreview> preview;
    // Holds no panels and is never shown: the store has one page.
    kelt::SlidingPanelComponent slidingPanel { kelt::SlidingPanelComponent::backBarStyle };
    std::unique_ptr<StorePackList> packList;
    int page = 0;

    JUCE_DECLARE_NON_COPYABLE (StoreComponent)
};
} // namespace quelbrane_engine
