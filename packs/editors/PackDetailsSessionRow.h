#pragma once

#include "database/rows/SamplePack.h"
#include "database/rows/SampleSession.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace quelbrane_engine
{
class PackDetails;

/** One row of the pack-details editor's session list: the grid icon of the session's
    size and a tick when it is the pack's default. A left click makes it the default;
    a right click offers "Delete", "Duplicate to" and "Resize to".

    It holds a row object of its own for the pack and takes the session from that pack's
    list; both are null for a place beyond the last session. The list creates it and gives
    it its place again whenever it reloads. Message thread. */
class PackDetailsSessionRow : public juce::Component, public samples::CollectionGenericElement::Listener
{
public:
    static constexpr int deleteItemId = 1;
    static constexpr int duplicateBase = 100;
    static constexpr int resizeBase = 300;

    explicit PackDetailsSessionRow (PackDetails& owner);
    ~PackDetailsSessionRow() override;

    /** Shows the session at that place of the pack (nothing beyond its last session). */
    void setSession (int64_t packId, int index);
    samples::SampleSession* getSession() const { return session.get(); }
    /** The row's name: columns, "x" and rows, for example "8x8". */
    juce::String getRowName() const { return label.getText(); }

    /** "Delete", "Duplicate to" and "Resize to"; sizes the pack already holds disabled. */
    juce::PopupMenu createMenu() const;
    /** Acts on a result of that menu; false when nothing was changed. */
    bool handleMenuResult (int result);
    /** Makes the row's session the pack's default; false when it could not. */
    bool makeDefault();

    void paint (juce::Graphics& g) override;
    void mouseUp (const juce::MouseEvent& event) override;

    void elementReloaded (samples::CollectionGenericElement* element) override;
    void elementRemoved (samples::CollectionGenericElement* element) override;

private:
    void dropSession();
    bool deleteSession();
    bool resizeSession (int columns, int rows);
    bool duplicateSession (int columns, int rows);

    PackDetails& editor;
    std::unique_ptr<samples::SamplePack> pack;
    samples::SamplePack::SessionPtr session;
    juce::Label label;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PackDetailsSessionRow)
};
} // namespace quelbrane_engine
