#pragma once

#include "packs/storeui/StoreGenericButton.h"
#include "packs/store/Inapplist.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace quelbrane_engine
{
/** The line under the catalogue list: when the catalogue was last updated, and an optional
    button at its right end.

    It listens to the catalogue (not owned; it outlives the footer). The catalogue tells it
    on its own thread; the footer only notes that a load finished there and shows the text
    on the message thread. The destructor removes it from the catalogue, which waits for a
    call under way, so no call reaches a deleted footer. Otherwise message thread. */
class ListFooter : public juce::Component,
                   private Inapplist::Listener,
                   private juce::AsyncUpdater
{
public:
    static constexpr juce::uint32 textColour = 0xff555555;

    explicit ListFooter (Inapplist& catalogue);
    ~ListFooter() override;

    /** Replaces the button (the previous one is deleted) and shows the new one. */
    StoreGenericButton* setButton (const juce::String& text, juce::Button::Listener* listener);

    juce::Label& getLabel() noexcept { return label; }
    StoreGenericButton* getButton() const noexcept { return button.get(); }

    void resized() override;

private:
    void inapplistUpdated (Inapplist&) override;
    void handleAsyncUpdate() override;

    Inapplist& catalogue;
    juce::Label label;
    std::unique_ptr<StoreGenericButton> button;

    JUCE_DECLARE_NON_COPYABLE (ListFooter)
};
} // namespace quelbrane_engine
