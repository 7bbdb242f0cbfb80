#include "skin/core/ColourIdRegistry.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/widgets/ColourIdProviders.h"

#include <gtest/gtest.h>

namespace colour_id_providers_test
{
struct Named
{
    const char* name;
    int id;
};

class JuceColourIdNames : public ::testing::TestWithParam<Named>
{
};

TEST_P (JuceColourIdNames, ReadAsJucesOwnNumbers)
{
    sorvane::ColourIdRegistry registry;
    sorvane::registerColourIdProviders (registry);
    EXPECT_EQ (registry.getColourId (GetParam().name), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P (Cases, JuceColourIdNames,
                          ::testing::Values (Named { "TextEditor::backgroundColourId", juce::TextEditor::backgroundColourId },
                                             Named { "PopupMenu::highlightedBackgroundColourId",
                                                     juce::PopupMenu::highlightedBackgroundColourId },
                                             Named { "ResizableWindow::backgroundColourId", juce::ResizableWindow::backgroundColourId },
                                             Named { "TreeView::oddItemsColourId", juce::TreeView::oddItemsColourId },
                                             Named { "ScrollBar::thumbColourId", juce::ScrollBar::thumbColourId },
                                             Named { "Label::textColourId", juce::Label::textColourId }),
                          [] (const auto& info)
                          { return juce::String (info.param.name).replace ("::", "_").toStdString(); });

TEST (JuceColourIdNames, AreEachTheirOwnAndUnknownNamesReadAsNone)
{
    sorvane::ColourIdRegistry registry;
    sorvane::registerColourIdProviders (registry);
    EXPECT_GT (registry.size(), 80);
    EXPECT_EQ (registry.getColourId ("TextEditor::noSuchColourId"), 0);
    EXPECT_FALSE (registry.find ("texteditor::backgroundColourId").has_value()) << "names are compared with case";
}

TEST (JuceColourIdNames, LetALookAndFeelDocumentColourAStandardWidget)
{
    sorvane::ColourIdRegistry registry;
    sorvane::registerColourIdProviders (registry);
    sorvane::LookAndFeelCache catalogue (registry);
    catalogue.setConsoleWriter ([] (const juce::String&, int) {});
    catalogue.readLookAndFeel (R"(<lookAndFeels><lookAndFeel id="1" name="menus"><colors>
        <PopupMenu::backgroundColourId color="#204060"/></colors></lookAndFeel></lookAndFeels>)");

    juce::LookAndFeel_V4 menus;
    catalogue.applyToLookAndFeel (menus, "menus", false);
    EXPECT_EQ (menus.findColour (juce::PopupMenu::backgroundColourId), juce::Colour (0xff204060));
    catalogue.forgetLookAndFeel (menus);
}
} // namespace colour_id_providers_test
