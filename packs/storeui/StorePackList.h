#pragma once

#include "packs/storeui/StoreListComponent.h"
#include "packs/storeui/StorePreview.h"

namespace quelbrane_engine
{
/** The catalogue's list of sample packs: one `StorePackListCell` per audio pack of the
    store's catalogue, under the "SAMPLE PACKS" header, with a `ListFooter` that tells when
    the catalogue was last updated.

    The store and the preview player (either may be shared by several lists; the preview may
    be null) outlive the list. Message thread. */
class StorePackList : public StoreListComponent
{
public:
    static constexpr int footerHeight = 40;

    StorePackList (juce::Component* owner, Store& store, StorePreview* preview);
    ~StorePackList() override;

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

private:
    StorePreview* const preview;

    JUCE_DECLARE_NON_COPYABLE (StorePackList)
};
} // namespace quelbrane_engine
