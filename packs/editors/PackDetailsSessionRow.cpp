/*
 * Shows one session of a pack as a list row and turns clicks into changes of that session.
 * setSession() loads the pack, picks the session by its place and registers the row as its
 * listener; later notices either repaint the row or empty it. A left click goes to makeDefault(),
 * a right click opens a menu whose result handleMenuResult() decodes and passes on to deletion,
 * resizing or duplication. Those actions work on the current session pointer, which may have
 * become null since the menu opened, so it is checked again before they run.
 */
#include "packs/editors/PackDetailsSessionRow.h"

#include "database/core/Collection.h"
#include "packs/editors/PackDetails.h"
#include "packs/editors/PackEditorLists.h"
#include "packs/editors/PackSessionRows.h"

namespace quelbrane_engine
{
namespace
{
const juce::Colour rowBackground (0xff323232);
} // namespace

PackDetailsSessionRow::PackDetailsSessionRow (PackDetails& owner) : editor (owner)
{
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setColour (juce::Label::backgroundColourId, rowBackground);
    label.setJustificationType (juce::Justification::centred);
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

PackDetailsSessionRow::~PackDetailsSessionRow()
{
    // Unregisters while the row is still whole, so the session keeps no pointer to a destroyed
    // listener.
    dropSession();
}

void PackDetailsSessionRow::dropSession()
{
    // The listener has to go before the pointer is released, as the row has no other way to reach
    // that session afterwards. With no session this does nothing, so repeated calls are harmless.
    if (session != nullptr)
        session->removeListener (this);
    session.reset();
}

void PackDetailsSessionRow::setSession (int64_t packId, int index)
{
    // The pack object is kept while the id stays the same, so moving to another index does not
    // read the pack again. A different id, including a negative one, discards the session first
    // and then the pack it came from.
    if (pack != nullptr && pack->getId() != packId)
    {
        dropSession();
        pack.reset();
    }
    // A negative id, a closed database or an id without a row leaves the pack null; the row then
    // ends up empty.
    if (pack == nullptr && packId >= 0)
        if (auto* db = samples::Collection::getInstance().getDatabase())
            if (auto item = db->getPackItem (packId))
                pack = std::make_unique<samples::SamplePack> (item);

    auto next = pack != nullptr ? pack->getSession (index) : nullptr;
    // Comparing pointers keeps the row registered exactly once when it is given the session it
    // already shows.
    if (next != session)
    {
        dropSession();
        session = std::move (next);
        if (session != nullptr)
            session->addListener (this);
    }
    label.setText (session != nullptr ? juce::String ((int) session->getColumnCount()) + "x"
                                            + juce::String ((int) session->getRowCount())
                                      : juce::String(),
                   juce::dontSendNotification);
    repaint();
}

//==============================================================================
juce::PopupMenu PackDetailsSessionRow::createMenu() const
{
    juce::PopupMenu menu;
    menu.addItem (deleteItemId, TRANS ("Delete"));
    menu.addSubMenu (TRANS ("Duplicate to"), editor.createSizeMenu (duplicateBase));
    menu.addSubMenu ("Resize to", editor.createSizeMenu (resizeBase));
    return menu;
}

bool PackDetailsSessionRow::handleMenuResult (int result)
{
    if (pack == nullptr || session == nullptr || result == 0)
        return false;
    if (result == deleteItemId)
        return deleteSession();
    // A size result packs columns into the upper 16 bits and rows into the lower 16, each with the
    // menu's base added. Resizing to 8x4 is 308 and 304, duplicating to 8x4 is 108 and 104. The
    // limit of 250 separates the two ranges, so the bases must stay far enough apart for the
    // largest grid side. Any other small result gives negative counts, which duplicateSession()
    // refuses.
    const auto upper = result >> 16;
    const auto lower = result & 0xffff;
    if (upper >= 250)
        return resizeSession (upper - resizeBase, lower - resizeBase);
    return duplicateSession (upper - duplicateBase, lower - duplicateBase);
}

bool PackDetailsSessionRow::deleteSession()
{
    // Without a confirmation callback nothing is deleted.
    if (! editor.confirmSessionDelete || ! editor.confirmSessionDelete (getRowName()))
        return false;
    // Declining this second question, or having no callback for it, still deletes the session but
    // passes false for the tracks.
    const auto removeTracks = editor.confirmRemoveTracks && editor.confirmRemoveTracks();
    // The question names the database: the tracks' files stay where they are.
    auto doomed = session;
    // The local copy of the pointer holds the session during the call, because elementRemoved()
    // resets the member.
    return doomed->removeWith (removeTracks, false);
}

bool PackDetailsSessionRow::resizeSession (int columns, int rows)
{
    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr || columns <= 0 || rows <= 0)
        return false;
    // The counts and the column rows change together, so no column is left without its
    // mixer row and none survives beyond the grid.
    samples::Database::Transaction transaction (*db);
    if (! transaction.isOpen())
        return false;
    if (! db->update (samples::SampleSession::tableName, { { "columnCount", columns }, { "rowCount", rows } },
                      { { "id", PackSessionRows::id64 (session->getId()) } }))
        return false;
    // This opens a transaction of its own inside the one above; returning before the outer commit
    // gives up the new counts as well.
    if (! PackSessionRows::matchColumnRows (*db, session->getId(), columns))
        return false;
    return transaction.commit();
}

bool PackDetailsSessionRow::duplicateSession (int columns, int rows)
{
    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr || columns <= 0 || rows <= 0)
        return false;
    samples::Database::Transaction transaction (*db);
    if (! transaction.isOpen())
        return false;
    // The copy is never the default, so the pack does not gain a second one. Its column rows are
    // then matched to the requested count, which may differ from the source's.
    const auto copyId = session->duplicate ({ { "columnCount", columns }, { "rowCount", rows }, { "isDefault", false } });
    if (copyId < 0 || ! PackSessionRows::matchColumnRows (*db, copyId, columns))
        return false;
    return transaction.commit();
}

bool PackDetailsSessionRow::makeDefault()
{
    return pack != nullptr && session != nullptr && pack->setDefaultSession (*session);
}

//==============================================================================
void PackDetailsSessionRow::paint (juce::Graphics& g)
{
    g.fillAll (rowBackground);
    if (session == nullptr)
        return;
    const auto side = getHeight();
    drawGridIcon (g, { 0, 0, side, side }, (int) session->getColumnCount(), (int) session->getRowCount());
    if (session->isDefault())
    {
        // The tick is drawn in a box of half the row's height, a quarter of the height away from
        // the top and right edges. At 120 by 38 pixels, e is 9 and c is 19, so the box starts at x
        // 92, y 9 and the path is scaled by 19/9. The stroke is applied after scaling and stays
        // 2.5 pixels wide.
        const auto e = (int) (getHeight() * 0.25);
        const auto c = (int) (getHeight() * 0.5);
        juce::Path tick;
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (8.0f, 0.0f);
        tick.applyTransform (juce::AffineTransform::scale ((float) c / 9.0f).translated ((float) (getWidth() - e - c), (float) e));
        g.setColour (juce::Colours::white);
        g.strokePath (tick, juce::PathStrokeType (2.5f));
    }
}

void PackDetailsSessionRow::mouseUp (const juce::MouseEvent& event)
{
    if (event.mods.isPopupMenu())
    {
        if (pack == nullptr || session == nullptr)
            return;
        // The menu returns at once and answers later, when the row may already be deleted; the
        // safe pointer is null in that case.
        juce::Component::SafePointer<PackDetailsSessionRow> self (this);
        createMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int result) {
            if (self != nullptr)
                self->handleMenuResult (result);
        });
    }
    else
    {
        makeDefault();
    }
}

void PackDetailsSessionRow::elementReloaded (samples::CollectionGenericElement*)
{
    // paint() reads the counts and the default flag from the session each time, so a repaint is
    // enough to update the icon and the tick.
    repaint();
}

void PackDetailsSessionRow::elementRemoved (samples::CollectionGenericElement*)
{
    // From here the row paints only its background and its actions return false, until
    // setSession() gives it another session.
    dropSession();
    repaint();
}
} // namespace quelbrane_engine
