/*
 * Installing registers a provider callback, and the script manager is fetched, or made and wired
 * to the console and script functions, when that callback runs. Uninstalling removes the callback
 * before deleting the manager.
 */
#include "skin/scripting/ScriptingSetUp.h"

#include "skin/core/LayoutManager.h"
#include "skin/scripting/DeveloperConsole.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/LayoutDebugWindow.h"
#include "skin/scripting/ScriptComponentObjects.h"
#include "skin/scripting/ScriptFunctions.h"

namespace sorvane
{
void installScripting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    LayoutManager::setComponentPropertySetter (&component_objects::setPropertyFromText);
    installLayoutDebugTools();
    ScriptHost::setProvider ([]() -> ScriptHost*
    {
        // A page set up with scripts reports its problems to the console without opening
        // it on every line; the console's "Reload Skin" reloads that page.
        auto& console = DeveloperConsole::getInstance();
        console.setAutoShow (false);
        console.setReloadSkinHook ([] {
            // Looked up at each click without creating one, so a reload with no layout manager
            // does nothing.
            if (auto* layout = LayoutManager::getInstanceWithoutCreating())
                layout->reloadSkin (true, true, true, -1, true);
        });
        // Must be tested before getInstance, which makes the manager; tested afterwards, a new
        // manager would get neither console writer nor script functions.
        const bool made = GuiActionManager::getInstanceWithoutCreating() == nullptr;
        auto& manager = GuiActionManager::getInstance();
        if (made)
        {
            manager.setConsoleWriter ([] (const juce::String& text, int level)
                                      { DeveloperConsole::getInstance().addMessage (text, level); });
            installScriptFunctions (manager);
        }
        return &manager;
    });
}

void uninstallScripting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ScriptHost::setProvider (nullptr);
    // A later install starts afresh: its provider finds no manager and wires a new one.
    GuiActionManager::deleteInstance();
}
} // namespace sorvane
