#include "skin/scripting/ScriptingSetUp.h"

#include "skin/scripting/DeveloperConsole.h"
#include "skin/scripting/GuiActionManager.h"
#include "skin/scripting/ScriptFunctions.h"

namespace sorvane
{
void installScripting()
{
    JUCE_ASSERT_MESSAGE_THREAD
    ScriptHost::setProvider ([]() -> ScriptHost*
    {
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
} // namespace sorvane
