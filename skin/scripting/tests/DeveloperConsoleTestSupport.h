#pragma once

#include "skin/scripting/DeveloperConsole.h"
#include "skin/scripting/DeveloperConsoleToolbar.h"
#include "skin/scripting/DeveloperWindow.h"

#include <gtest/gtest.h>

namespace developer_console_test
{
/** Each test starts with no console and no developer window, and leaves none behind. */
class ConsoleFixture : public ::testing::Test
{
protected:
    void SetUp() override { deleteBoth(); }
    void TearDown() override { deleteBoth(); }

    static void deleteBoth()
    {
        sorvane::DeveloperWindow::deleteInstance();
        sorvane::DeveloperConsole::deleteInstance();
    }

    static sorvane::DeveloperConsole& console() { return sorvane::DeveloperConsole::getInstance(); }
    static sorvane::DeveloperConsoleComponent& view() { return console().getComponent(); }

    /** The log's lines, without the empty text after the last newline. */
    static juce::StringArray logLines()
    {
        auto lines = juce::StringArray::fromLines (view().getLogText());
        if (! lines.isEmpty() && lines[lines.size() - 1].isEmpty())
            lines.remove (lines.size() - 1);
        return lines;
    }

    static juce::ToolbarItemComponent* toolbarItem (int itemId)
    {
        auto& toolbar = view().getToolbar();
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            if (toolbar.getItemId (i) == itemId)
                return toolbar.getItemComponent (i);
        return nullptr;
    }
};
} // namespace developer_console_test
