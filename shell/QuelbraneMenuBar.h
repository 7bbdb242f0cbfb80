#pragma once

#include "control/controllers/ControllerMapping.h"
#include "control/mappings/EventMappingSet.h"
#include "foundation/core/RefCounted.h"
#include "framework/localisation/Localisation.h"
#include "framework/program/FeatureSwitches.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace control
{
class ControlCenter;
}

namespace quelbrane_program
{
/** The main window's menu bar, drawn inside the skin: two menus, "General" and "File",
    made of the main editor's application commands, each item with the command's name
    and the key presses the keyboard mapping gives it.

    It owns a `juce::MenuBarComponent` over itself and registers it with the skin's
    layout manager under `componentId`, so a skin element with that id shows it; the
    registration is withdrawn before the component goes.

    The names follow the interface language and the key texts the keyboard mapping (the
    control centre's first keyboard mapping when the model is made): a change of either
    rebuilds the menus asynchronously. The commands themselves are performed by the
    command manager, which the model watches.

    Made by the program object once the main editor has registered its commands, and
    deleted by its shutdown before the keyboard mapping and the control centre go.

        menuBar = std::make_unique<QuelbraneMenuBar> (*getControlCenter(), getFeatureSwitches());

    Message thread only; the mapping set's notice may come from any thread (it only
    triggers the asynchronous rebuild). */
class QuelbraneMenuBar : public juce::MenuBarModel,
                         public pelmora::LocalisationListener,
                         public control::EventMappingSetListener
{
public:
    /** The layout manager's id of the menu bar component. */
    static constexpr const char* componentId = "nonNativeMenu";

    enum MenuIndex : int
    {
        generalMenu = 0,
        fileMenu = 1
    };

    /** The centre outlives the model. The plug-in build (`AudioPluginSpec`) offers no
        "Locate VST plugin". */
    QuelbraneMenuBar (control::ControlCenter& centre, const program::FeatureSwitches& switches);
    ~QuelbraneMenuBar() override;

    juce::MenuBarComponent& getComponent() noexcept { return *component; }

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    /** Nothing: the command manager performs the commands. */
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    void languageChanged (pelmora::Localisation& localisation) override;
    void mappingsChanged (control::EventMappingSet* set) override;

private:
    juce::PopupMenu makeGeneralMenu();
    juce::PopupMenu makeFileMenu();

    control::ControlCenter& centre;
    const bool withLocateVst;
    // Held so that the set heard lives as long as the model listens to it.
    core::Ref<control::ControllerMapping> keyboardMapping;
    control::EventMappingSet* keyboardKeys = nullptr;
    std::unique_ptr<juce::MenuBarComponent> component;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuelbraneMenuBar)
};
} // namespace quelbrane_program
