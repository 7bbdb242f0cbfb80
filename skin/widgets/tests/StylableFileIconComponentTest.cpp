/*
 * Checks a widget that shows the icon of a file, whose path reaches it as an element parameter,
 * through a template argument or as a string control value. The fixture writes a real picture and
 * a stub sound file into a temporary folder, with the cache folder placed there too. The tests
 * then read the icon, its size and the painted pixels. Values set on another thread are applied by
 * the message loop, so those tests pump messages before they look.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentFactory.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/widgets/FileIconProvider.h"
#include "skin/widgets/StylableFileIconComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"
#include "FileIconTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace stylable_file_icon_component_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::TempFolder;
using skin_widgets_test::pngBytes;
using skin_widgets_test::ScopedCacheHome;
using skin_widgets_test::solidImage;
using sorvane::FileIconProvider;
using sorvane::LayoutComponentStyle;
using sorvane::StylableFileIconComponent;

// One solid colour survives scaling unchanged, so painted pixels can be compared exactly whatever
// the icon's size.
const auto pictureColour = juce::Colour (0xff2060e0);

class FileIconWidget : public ::testing::Test
{
protected:
    // A failed ASSERT here makes googletest skip the test body, so no test runs without its two
    // files.
    void SetUp() override
    {
        picture = temp.file ("photo.png");
        const auto bytes = pngBytes (solidImage (64, 64, pictureColour));
        ASSERT_TRUE (picture.replaceWithData (bytes.getData(), bytes.getSize()));
        sound = temp.file ("kick.wav");
        // Four characters of text are no picture, so the icon for this file has to come from its
        // kind.
        ASSERT_TRUE (sound.replaceWithText ("RIFF"));
    }

    std::unique_ptr<StylableFileIconComponent> make (const juce::String& path, int width = 40, int height = 40)
    {
        juce::XmlElement element ("fileIcon");
        auto* param = element.createNewChildElement ("param");
        param->setAttribute ("name", "filePath");
        param->setAttribute ("value", path);
        auto widget = std::make_unique<StylableFileIconComponent>();
        // Sized before initialising, so the icon is asked for at the size under test from the
        // start.
        widget->setSize (width, height);
        widget->initialiseFromElement (style, {}, nullptr, nullptr, &element);
        return widget;
    }

    static juce::Image paintToImage (juce::Component& component)
    {
        juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, false);
        return image;
    }

    // The order matters: cacheHome is initialised from temp, and as members are destroyed in
    // reverse it is gone before the folder it points into.
    TempFolder temp;
    ScopedCacheHome cacheHome { temp.file ("cache") };
    LayoutComponentStyle style;
    juce::File picture, sound;
};

TEST_F (FileIconWidget, PathParameterShowsTheFilesPictureCentred)
{
    const auto widget = make (picture.getFullPathName(), 60, 40);

    // The icon is a square with the widget's smaller side, here 40. Centred in a width of 60 it
    // leaves (60 - 40) / 2 = 10 empty columns on both sides, which is why x = 5 and x = 55 are
    // probed below.
    EXPECT_EQ (widget->getIcon().getBounds(), juce::Rectangle<int> (0, 0, 40, 40));
    const auto image = paintToImage (*widget);
    EXPECT_EQ (image.getPixelAt (30, 20), pictureColour);
    // Centred: the side bands of the wider widget stay empty.
    EXPECT_EQ (image.getPixelAt (5, 20).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (55, 20).getAlpha(), 0);
}

TEST_F (FileIconWidget, TemplatedPathShowsNothingUntilItsArgumentsArrive)
{
    const auto widget = make (temp.folder.getFullPathName() + "/{{name}}");

    // The placeholder is still in the path, so there is no file to look up yet.
    EXPECT_FALSE (widget->getIcon().isValid());
    EXPECT_TRUE (widget->hasTemplateArguments());
    juce::StringArray names;
    widget->addTemplateArgumentNames (names);
    EXPECT_EQ (names, juce::StringArray ("name"));

    EXPECT_TRUE (widget->applyTemplateArgument ("name", "photo.png"));
    EXPECT_TRUE (widget->getIcon().isValid());
    // The control value is the path with its argument filled in, not the template.
    EXPECT_EQ (widget->getControlValue ({}).getString(), picture.getFullPathName());
    EXPECT_EQ (paintToImage (*widget).getPixelAt (20, 20), pictureColour);
}

TEST_F (FileIconWidget, NewArgumentsFillTheSameTemplateAgain)
{
    const auto widget = make (temp.folder.getFullPathName() + "/{{name}}");

    widget->applyTemplateArgument ("name", "photo.png");
    // The second argument has to be filled into the original template. Had the first call replaced
    // it with the finished path, no {{name}} would be left and the picture would stay.
    widget->applyTemplateArgument ("name", "kick.wav");

    EXPECT_EQ (widget->getFilePath(), sound.getFullPathName());
    // 40 is the side that make gives the widget by default, so both icons are drawn at the same
    // size.
    EXPECT_EQ (widget->getIcon().getPixelAt (20, 20), FileIconProvider::drawKindIcon (sound, 40).getPixelAt (20, 20));
}

struct SizeCase
{
    // The widget's size, and the icon side expected from it.
    int width, height, pixels;
};

class FileIconSizes : public FileIconWidget, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P (FileIconSizes, IconSideIsTheSmallerSideAndThirtyTwoForAnEmptyOne)
{
    const auto widget = make (sound.getFullPathName(), GetParam().width, GetParam().height);

    EXPECT_EQ (widget->getIconPixels(), GetParam().pixels);
    EXPECT_EQ (widget->getIcon().getWidth(), GetParam().pixels);
    EXPECT_EQ (widget->getIcon().getHeight(), GetParam().pixels);
}

// An empty side counts as 32 before the smaller side is taken: 0 by 20 compares 32 with 20 and
// gives 20, while 100 by 0 compares 100 with 32 and gives 32.
INSTANTIATE_TEST_SUITE_P (Sizes, FileIconSizes,
                          ::testing::Values (SizeCase { 0, 0, 32 }, SizeCase { 48, 20, 20 }, SizeCase { 0, 20, 20 },
                                             SizeCase { 100, 0, 32 }, SizeCase { 64, 64, 64 }));

TEST_F (FileIconWidget, IconFollowsTheSize)
{
    const auto widget = make (sound.getFullPathName(), 40, 40);

    // The smaller side drops from 40 to 24, and the icon has to be made again without a new path.
    widget->setSize (24, 30);

    EXPECT_EQ (widget->getIcon().getWidth(), 24);
}

TEST_F (FileIconWidget, StringControlValueShowsThatFileAndOtherValuesAreTheBlocks)
{
    const auto widget = make ({});
    EXPECT_FALSE (widget->getIcon().isValid());

    EXPECT_TRUE (widget->setControlState ({}, ControlValue::string (picture.getFullPathName())));
    EXPECT_EQ (paintToImage (*widget).getPixelAt (20, 20), pictureColour);
    EXPECT_EQ (widget->getControlValue ({}).getString(), picture.getFullPathName());

    // A number is handled as in the generic block: it becomes text with two decimals and leaves
    // the path alone.
    widget->setControlState ({}, ControlValue::real (1.5));
    EXPECT_EQ (widget->getText(), "1.50");
    EXPECT_EQ (widget->getFilePath(), picture.getFullPathName());

    widget->setControlState ({}, ControlValue::string ({}));
    EXPECT_FALSE (widget->getIcon().isValid());
    // Clearing the path must not make the widget report the text 1.50 set above: the value is
    // still a string, now empty.
    EXPECT_EQ (widget->getControlValue ({}).getType(), ControlValue::String);
    EXPECT_EQ (widget->getControlValue ({}).getString(), "");
}

TEST_F (FileIconWidget, StyleChangeKeepsTheIcon)
{
    const auto widget = make (picture.getFullPathName());

    // The style carries no path, so applying it again must not lose the icon that came from the
    // element.
    widget->applyStyle (style, nullptr, true);

    EXPECT_EQ (paintToImage (*widget).getPixelAt (20, 20), pictureColour);
}

TEST_F (FileIconWidget, RelativeOrMissingPathShowsNoIcon)
{
    // A file of this name exists in the temporary folder, but a bare name is not resolved against
    // it. The second path is absolute and has no file behind it.
    EXPECT_FALSE (make ("photo.png")->getIcon().isValid());
    EXPECT_FALSE (make (temp.file ("gone.png").getFullPathName())->getIcon().isValid());
}

TEST_F (FileIconWidget, ValueFromAnotherThreadArrivesOnTheMessageThread)
{
    const auto widget = make ({});

    std::thread script ([&] { widget->setControlState ({}, ControlValue::string (picture.getFullPathName())); });
    // The thread has ended before any message is pumped, so the value can reach the widget only
    // through the queue.
    script.join();

    ASSERT_TRUE (pumpUntil ([&] { return widget->getIcon().isValid(); }));
    EXPECT_EQ (widget->getFilePath(), picture.getFullPathName());
}

TEST_F (FileIconWidget, ValuePostedForAWidgetDeletedMeanwhileIsDropped)
{
    auto deleted = make ({});
    const auto kept = make ({});

    // Posted in this order, so once the kept widget has its value the other's was handled.
    std::thread script ([&]
    {
        deleted->setControlState ({}, ControlValue::string (picture.getFullPathName()));
        kept->setControlState ({}, ControlValue::string (picture.getFullPathName()));
    });
    script.join();
    // Both values are posted but this thread has handled no message yet, so the first one is still
    // waiting when its widget goes away.
    deleted.reset();

    EXPECT_TRUE (pumpUntil ([&] { return kept->getIcon().isValid(); }));
}

TEST_F (FileIconWidget, FactoryMakesItForItsElementName)
{
    sorvane::installWidgetPlugins();
    sorvane::LayoutComponentFactory factory;
    sorvane::LayoutComponentFactory::setPluginInstaller ({});
    juce::XmlElement element ("fileIcon");
    auto* param = element.createNewChildElement ("param");
    param->setAttribute ("name", "filePath");
    param->setAttribute ("value", sound.getFullPathName());

    const std::unique_ptr<sorvane::LayoutComponent> wrapper (
        factory.createComponent ("fileIcon", "icon", {}, style, nullptr, nullptr, &element, false));

    ASSERT_NE (wrapper, nullptr);
    // The factory returns a wrapper. The widget itself is its content, which the wrapper's pointer
    // keeps reachable for the checks below.
    const auto* widget = dynamic_cast<StylableFileIconComponent*> (wrapper->getContent());
    ASSERT_NE (widget, nullptr);
    EXPECT_EQ (widget->getFilePath(), sound.getFullPathName());
    EXPECT_TRUE (widget->getIcon().isValid());
}
} // namespace stylable_file_icon_component_test
