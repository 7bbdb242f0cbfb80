#include "packs/storeui/StoreComponent.h"

#include "packs/storeui/PreviewPadStorePreview.h"

namespace quelbrane_engine
{
namespace
{
Store& processStore()
{
    auto* store = Store::getInstance();
    // Null only for a call from within the store's own construction, which never makes a panel.
    jassert (store != nullptr);
    return *store;
}
} // namespace

StoreComponent::StoreComponent() : StoreComponent (processStore(), PreviewPadStorePreview::forSession()) {}

StoreComponent::StoreComponent (Store& storeToUse, std::unique_ptr<StorePreview> previewPlayer)
    : store (storeToUse), preview (std::move (previewPlayer))
{
    JUCE_ASSERT_MESSAGE_THREAD
    setSize (defaultWidth, defaultHeight);
    slidingPanel.addSlidingPanelListener (this);
    // The empty sliding panel reports no page (-1) as it is joined; the store starts at page 0.
    page = 0;
    packList = std::make_unique<StorePackList> (this, store, preview.get());
    addAndMakeVisible (*packList);
    store.getCatalogue().addListener (this);
    resized();
    repaint();
}

StoreComponent::~StoreComponent()
{
    store.getCatalogue().removeListener (this);
    slidingPanel.removeSlidingPanelListener (this);
    packList.reset();
}

void StoreComponent::showItem (int item)
{
    if (item == page)
        return;
    page = item;
    slidingPanel.showPanel (item);
}

void StoreComponent::resized()
{
    if (packList != nullptr)
        packList->setBounds (getLocalBounds());
}
} // namespace quelbrane_engine
