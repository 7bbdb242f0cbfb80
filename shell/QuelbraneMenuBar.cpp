/*
 * Feeds JUCE's menu bar from the control centre's commands and refreshes it when key mappings or
 * the language change. JUCE asks for the titles, then for a menu by its index, and each menu is
 * built afresh on request. The change notices build nothing themselves: they only tell JUCE to ask
 * again.
 */
#include "shell/QuelbraneMenuBar.h"

#include "control/centre/ControlCenter.h"
#include "shell/ProgramEditor.h"
#include "skin/core/LayoutManager.h"

namespace quelbrane_program
{
QuelbraneMenuBar::QuelbraneMenuBar (control::ControlCenter& c, const program::FeatureSwitches& switches)
    : centre (c),
      withLocateVst (! switches.AudioPluginSpec),
      keyboardMapping (centre.getControllerMapping (control::ControllerMapping::keyboard, 0))
{
    // Without a keyboard mapping or its key set the menus still work, but no key change is heard.
    if (keyboardMapping != nullptr)
        keyboardKeys = keyboardMapping->getInputMappings();
    if (keyboardKeys != nullptr)
        keyboardKeys->addListener (this);

    setApplicationCommandManagerToWatch (&centre.getCommandManager());
    component = std::make_unique<juce::MenuBarComponent> (this);
    sorvane::LayoutManager::getInstance().registerNamedComponent (component.get(), componentId);
}

QuelbraneMenuBar::~QuelbraneMenuBar()
{
    // Looked up without creating, so that shutdown does not make a new layout manager just to
    // leave it.
    if (auto* layout = sorvane::LayoutManager::getInstanceWithoutCreating())
        layout->unregisterNamedComponent (component.get());
    component.reset();
    if (keyboardKeys != nullptr)
        keyboardKeys->removeListener (this);
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray QuelbraneMenuBar::getMenuBarNames()
{
    // The order must match MenuIndex, because JUCE passes back the position in this list: 0 opens
    // General, 1 opens File.
    return { TRANS ("General"), TRANS ("File") };
}

juce::PopupMenu QuelbraneMenuBar::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    switch (topLevelMenuIndex)
    {
        case generalMenu: return makeGeneralMenu();
        case fileMenu: return makeFileMenu();
        default: return {};
    }
}

juce::PopupMenu QuelbraneMenuBar::makeGeneralMenu()
{
    juce::PopupMenu menu;
    centre.addCommandItem (menu, ProgramEditor::aboutCommand, TRANS ("About"));
    centre.addCommandItem (menu, ProgramEditor::faqCommand, TRANS ("FAQ"));
    centre.addCommandItem (menu, ProgramEditor::watchTutorialsCommand, TRANS ("Watch tutorials"));
    menu.addSeparator();
    centre.addCommandItem (menu, ProgramEditor::preferencesCommand, TRANS ("Preferences"));
    menu.addSeparator();
    centre.addCommandItem (menu, ProgramEditor::installDefaultPacksCommand, TRANS ("Install default sample packs"));
    if (withLocateVst)
        centre.addCommandItem (menu, ProgramEditor::locateVstCommand, TRANS ("Locate VST plugin"));
    return menu;
}

juce::PopupMenu QuelbraneMenuBar::makeFileMenu()
{
    juce::PopupMenu menu;
    centre.addCommandItem (menu, ProgramEditor::importCommand, TRANS ("Import Pack/Sample"));
    return menu;
}

void QuelbraneMenuBar::menuItemSelected (int, int) {}

void QuelbraneMenuBar::languageChanged (pelmora::Localisation&)
{
    // Titles and item names pass through TRANS each time they are requested, so a refresh is
    // enough to show the new language.
    menuItemsChanged();
}

void QuelbraneMenuBar::mappingsChanged (control::EventMappingSet*)
{
    menuItemsChanged();
}
} // namespace quelbrane_program
