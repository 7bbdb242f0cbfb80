/*
 * Fills the store list with one row component per pack and reads the packs from the store's
 * catalogue whenever the list box asks. Row components are reused: a row that scrolls to another
 * pack is given the new product instead of being rebuilt.
 */
#include "packs/storeui/StorePackList.h"

#include "packs/storeui/ListFooter.h"
#include "packs/storeui/StorePackListCell.h"
#include "packs/storeui/StorePictures.h"

namespace quelbrane_engine
{
StorePackList::StorePackList (juce::Component* ownerComponent, Store& storeToUse, StorePreview* previewPlayer)
    : StoreListComponent (ownerComponent, storeToUse), preview (previewPlayer)
{
    setTitles (TRANS ("SAMPLE PACKS"), TRANS ("Play with more music"));
    setHeader (StorePictures::header());
    auto footer = std::make_unique<ListFooter> (storeToUse.getCatalogue());
    // The base list keeps the footer's own height, so it must be set before the footer is handed
    // over.
    footer->setSize (getWidth(), footerHeight);
    setFooter (std::move (footer));
    getListBox().updateContent();
}

StorePackList::~StorePackList()
{
    // The rows go while the list is whole.
    getListBox().setModel (nullptr);
}

int StorePackList::getNumRows()
{
    return getStore().getCatalogue().getNumPacks();
}

juce::Component* StorePackList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (row >= getNumRows() || row < 0)
    {
        // The list box hands over ownership of the existing component, so one that is not returned
        // must be deleted here.
        delete existing;
        return nullptr;
    }
    auto* cell = dynamic_cast<StorePackListCell*> (existing);
    if (cell == nullptr)
    {
        delete existing;
        cell = new StorePackListCell (getStore(), preview);
    }
    cell->setProduct (getStore().getCatalogue().getPack (row));
    cell->resized();
    return cell;
}
} // namespace quelbrane_engine
