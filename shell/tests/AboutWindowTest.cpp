// The about window off the desktop: its size from the picture, the layout of its texts,
// what they say and the "Send anonymous data" toggle bound to the setting.

#include "shell/AboutWindow.h"
#include "shell/tests/ProgramTestSupport.h"

#include "framework/settings/PropertyEditors.h"
#include "framework/settings/SettingsManager.h"
#include "resources/Resources.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace about_window_test
{
using quelbrane_program::AboutWindow;
using AboutComponent = quelbrane_program::AboutWindow::AboutComponent;
constexpr int anonymousDataKey = quelbrane_engine::engine_settings::sendAnonymousData;

// With no manager passed, the details carry no settings and the about component has no option
// editor, so only tests that need the toggle hand in a manager.
AboutWindow::Details detailsFor (const program::Version& version, settings::SettingsManager* manager = nullptr)
{
    AboutWindow::Details details;
    details.programName = "Quelbrane";
    details.companyName = "Tarnweld";
    details.version = version;
    details.settings = manager;
    return details;
}

// The composite has an area but no drawings in it, so the window's size can come from the content
// area alone and not from the extent of any shapes.
std::unique_ptr<juce::Drawable> compositeWithArea (juce::Rectangle<float> area)
{
    auto picture = std::make_unique<juce::DrawableComposite>();
    picture->setContentArea (area);
    return picture;
}

// The SVG is parsed anew on each call, because every window takes ownership of the picture it gets
// and two windows cannot share one.
std::unique_ptr<juce::Drawable> compiledInPicture()
{
    const auto svg = resources::get ("about/about.svg");
    return juce::Drawable::createFromImageData (svg.data, svg.size);
}

/** The engine settings as the program declares them. */
struct EngineSettings
{
    // Both members exist by the time a constructor's body runs, so the provider can be registered
    // here although it is declared after the manager.
    EngineSettings() { manager.addProvider (provider); }
    // Members are destroyed in reverse order, the provider first. Removing it here, while both are
    // still alive, keeps the manager from holding a provider that is gone.
    ~EngineSettings() { manager.removeProvider (provider); }

    settings::SettingsManager manager;
    quelbrane_engine::QuelbraneSettingsProvider provider { 0, program::FeatureSwitches::standalone(), juce::File ("/home/musician/Music/Tarnweld") };
};

//==============================================================================
struct SizeCase
{
    const char* name;
    // A maker rather than a picture: a unique_ptr cannot be copied, while the test framework
    // copies the cases. It also puts off creating any drawable until the test that needs it runs.
    std::function<std::unique_ptr<juce::Drawable>()> picture;
    // The content area is what the window reports, origin included; the window size and the text
    // area are expected in the window's own coordinates, which start at 0, 0.
    juce::Rectangle<int> contentArea, windowSize, textArea;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure;
// without it the report would show the raw bytes of the struct.
void PrintTo (const SizeCase& sizeCase, std::ostream* out) { *out << sizeCase.name; }

// With a usable area, the window takes its width and height and drops its origin, and the text
// area spans the width from y 80 for 180 pixels: 640.75 x 480.25 gives a 640 x 480 window and
// texts at 0, 80, 640 x 180. The text area is not cut to the window: at a height of 200 it still
// reaches down to 260. Without a usable area both are 420 x 420 and the reported content area is
// empty.
const SizeCase sizeCases[] = {
    { "the compiled-in picture", compiledInPicture, { 0, 0, 600, 400 }, { 0, 0, 600, 400 }, { 0, 80, 600, 180 } },
    { "an area away from the origin", [] { return compositeWithArea ({ 10.0f, 20.0f, 300.0f, 200.0f }); }, { 10, 20, 300, 200 },
      { 0, 0, 300, 200 }, { 0, 80, 300, 180 } },
    { "fractions read as whole numbers", [] { return compositeWithArea ({ 0.5f, 0.0f, 640.75f, 480.25f }); }, { 0, 0, 640, 480 },
      { 0, 0, 640, 480 }, { 0, 80, 640, 180 } },
    { "no picture", [] { return std::unique_ptr<juce::Drawable>(); }, {}, { 0, 0, 420, 420 }, { 0, 0, 420, 420 } },
    { "a picture that is not a composite", [] { return std::make_unique<juce::DrawableImage>(); }, {}, { 0, 0, 420, 420 },
      { 0, 0, 420, 420 } },
    { "a composite without an area", [] { return compositeWithArea ({}); }, {}, { 0, 0, 420, 420 }, { 0, 0, 420, 420 } },
};

class AboutWindowSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P (AboutWindowSize, ComesFromThePicturesContentArea)
{
    AboutWindow window (GetParam().picture(), detailsFor ({ 2, 0, 3, {} }));
    EXPECT_EQ (window.getContentArea(), GetParam().contentArea);
    EXPECT_EQ (window.getLocalBounds(), GetParam().windowSize);
    EXPECT_EQ (window.getAboutComponent().getTextArea(), GetParam().textArea);
    EXPECT_EQ (window.getAboutComponent().getBounds(), GetParam().windowSize) << "the about component covers the window";
}

INSTANTIATE_TEST_SUITE_P (AboutWindow, AboutWindowSize, ::testing::ValuesIn (sizeCases));

TEST (AboutWindow, TakesItsOwnSizeAgainWhenItsParentsChange)
{
    AboutWindow window (compiledInPicture(), detailsFor ({ 2, 0, 3, {} }));
    EXPECT_EQ (window.getName(), "About");
    EXPECT_FALSE (window.isDropShadowEnabled());
    EXPECT_EQ (window.getDesktopWindowStyleFlags(), juce::ComponentPeer::windowIsTemporary);

    juce::Component parent;
    // A wrong size is set first, so the 600 x 400 found below can only come from the window
    // reacting to its new parent and not from its construction.
    window.setSize (50, 60);
    parent.addChildComponent (window);
    EXPECT_EQ (window.getWidth(), 600);
    EXPECT_EQ (window.getHeight(), 400);
    parent.removeChildComponent (&window);
}

TEST (AboutWindow, CountsItsInstances)
{
    // The count covers the whole process, so the test compares with the number found at its start
    // instead of assuming zero.
    const int before = AboutWindow::getNumLive();
    {
        // The inner scope destroys both windows before the last check, which shows that the
        // destructor takes each one off the count again, with a picture or without.
        AboutWindow first (nullptr, detailsFor ({ 2, 0, 3, {} }));
        AboutWindow second (compiledInPicture(), detailsFor ({ 2, 0, 3, {} }));
        EXPECT_EQ (AboutWindow::getNumLive(), before + 2);
    }
    EXPECT_EQ (AboutWindow::getNumLive(), before);
}

TEST (AboutWindow, PaintsThePictureOrAPlainGroundWithABorder)
{
    // The reference image is drawn first, because the picture is moved into the window afterwards
    // and this pointer is then null.
    auto picture = compiledInPicture();
    juce::Image alone (juce::Image::ARGB, 600, 400, true);
    {
        // The graphics context lives in its own scope, so drawing into the image has ended before
        // its pixels are read.
        juce::Graphics g (alone);
        // The target has the size of the picture's own content area, so nothing is scaled and its
        // pixels can be compared one to one with the window's.
        picture->drawWithin (g, { 0.0f, 0.0f, 600.0f, 400.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    AboutWindow withPicture (std::move (picture), detailsFor ({ 2, 0, 3, {} }));
    const auto shot = withPicture.createComponentSnapshot (withPicture.getLocalBounds());
    // Away from the texts: the mark, the ground below the text area, a corner.
    for (const auto& p : { juce::Point<int> (40, 30), { 300, 300 }, { 590, 395 }, { 5, 395 } })
        EXPECT_EQ (shot.getPixelAt (p.x, p.y), alone.getPixelAt (p.x, p.y)) << p.toString();

    // Without a picture the window is 420 x 420, so its last column and row are 419. The samples
    // below rest on that size.
    AboutWindow plain (nullptr, detailsFor ({ 2, 0, 3, {} }));
    const auto ground = plain.createComponentSnapshot (plain.getLocalBounds());
    // The left edge serves as the reference; the right, top and bottom edges must have the same
    // colour, whatever that colour is.
    const auto border = ground.getPixelAt (0, 200);
    for (const auto& p : { juce::Point<int> (419, 200), { 200, 0 }, { 200, 419 } })
        EXPECT_EQ (ground.getPixelAt (p.x, p.y), border) << p.toString();
    // Inside the border, a vertical gradient: lighter at the top than at the bottom.
    const auto top = ground.getPixelAt (1, 2), bottom = ground.getPixelAt (1, 417);
    EXPECT_NE (top, border);
    EXPECT_GT (top.getBrightness(), bottom.getBrightness());
    EXPECT_EQ (ground.getPixelAt (1, 300), ground.getPixelAt (2, 300)) << "the same across a row";
}

//==============================================================================
struct LayoutCase
{
    // The text area is the input; the other three are the bounds expected for the children, in the
    // component's coordinates.
    juce::Rectangle<int> textArea, editor, toggle, label;
};

void PrintTo (const LayoutCase& layoutCase, std::ostream* out) { *out << layoutCase.textArea.toString(); }

// The option row takes the bottom 20 pixels of the text area, the toggle the row's first 20 and
// the label what is left. For 35, 50, 200 x 100 the row starts at 50 + 100 - 20 = 130, which
// leaves the editor 80 high, and the label starts at 35 + 20 = 55 with 200 - 20 = 180 of width. In
// the last case the toggle stays 20 wide although the area has only 15.
const LayoutCase layoutCases[] = {
    { { 0, 80, 600, 180 }, { 0, 80, 600, 160 }, { 0, 240, 20, 20 }, { 20, 240, 580, 20 } },
    { { 0, 0, 420, 420 }, { 0, 0, 420, 400 }, { 0, 400, 20, 20 }, { 20, 400, 400, 20 } },
    { { 35, 50, 200, 100 }, { 35, 50, 200, 80 }, { 35, 130, 20, 20 }, { 55, 130, 180, 20 } },
    // Lower than one row: the row takes it all; narrower than the toggle: no room for the label.
    { { 30, 50, 15, 12 }, { 30, 50, 15, 0 }, { 30, 50, 20, 12 }, { 50, 50, 0, 12 } },
};

class AboutComponentLayout : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (AboutComponentLayout, PlacesTheTextAndTheOptionRowInTheTextAreaEveryTime)
{
    // Declared before the component, and so destroyed after it, because the option editor is bound
    // to this manager.
    EngineSettings engine;
    AboutComponent about (GetParam().textArea, detailsFor ({ 2, 0, 3, {} }, &engine.manager));
    ASSERT_NE (about.getOptionEditor(), nullptr);

    // Only the title follows the size of the component. The editor, toggle and label depend on the
    // text area alone, so their expected bounds are the same for each size passed in.
    const auto check = [&] (juce::Rectangle<int> size) {
        SCOPED_TRACE (size.toString());
        EXPECT_EQ (about.getTitleLabel().getBounds(), size);
        EXPECT_EQ (about.getTextEditor().getBounds(), GetParam().editor);
        EXPECT_EQ (about.getOptionEditor()->getBounds(), GetParam().toggle);
        EXPECT_EQ (about.getOptionLabel().getBounds(), GetParam().label);
        EXPECT_EQ (about.getTextArea(), GetParam().textArea);
    };
    // Three layouts in a row, the last at the first size again: if a layout cut the option row
    // from the stored text area itself, each pass would start from a smaller area and the bounds
    // would drift.
    about.setSize (600, 400);
    check ({ 0, 0, 600, 400 });
    about.setSize (300, 500);
    check ({ 0, 0, 300, 500 });
    about.setSize (600, 400);
    check ({ 0, 0, 600, 400 });
}

INSTANTIATE_TEST_SUITE_P (AboutWindow, AboutComponentLayout, ::testing::ValuesIn (layoutCases));

TEST (AboutWindow, WithoutTheSettingThereIsNoToggleAndTheRestIsLaidOut)
{
    AboutComponent about ({ 0, 80, 600, 180 }, detailsFor ({ 2, 0, 3, {} }));
    EXPECT_EQ (about.getOptionEditor(), nullptr);
    about.setSize (600, 400);
    EXPECT_EQ (about.getTextEditor().getBounds(), juce::Rectangle<int> (0, 80, 600, 160));
    // The label keeps its 20 pixel indent even though no toggle stands before it.
    EXPECT_EQ (about.getOptionLabel().getBounds(), juce::Rectangle<int> (20, 240, 580, 20));
}

//==============================================================================
struct TitleCase
{
    program::Version version;
    // The title carries the channel's number within the version, while the name beside it takes
    // the channel's word only.
    const char* title;
    const char* nameWithChannel;
};

void PrintTo (const TitleCase& titleCase, std::ostream* out) { *out << titleCase.title; }

const TitleCase titleCases[] = {
    { { 2, 0, 3, {} }, "2.0.3", "Quelbrane" },
    { { 3, 1, 0, "Release" }, "3.1.0", "Quelbrane" },
    { { 2, 1, 0, "Beta2" }, "2.1.0.2 Beta", "Quelbrane Beta" },
    { { 2, 1, 4, "Preview" }, "2.1.4 Beta", "Quelbrane Beta" },
    { { 1, 9, 0, "Alpha7" }, "1.9.0.7 Alpha", "Quelbrane Alpha" },
    { { 4, 0, 0, "RC1" }, "4.0.0.1 RC", "Quelbrane RC" },
};

class AboutWindowTitle : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P (AboutWindowTitle, ShowsTheVersionAndItsChannelAndNamesTheProgramWithItsChannel)
{
    AboutComponent about ({ 0, 80, 600, 180 }, detailsFor (GetParam().version));
    EXPECT_EQ (about.getTitleLabel().getText(), GetParam().title);
    EXPECT_EQ (about.getTitleLabel().getJustificationType(), juce::Justification (juce::Justification::topRight));

    const auto text = about.getTextEditor().getText();
    EXPECT_FALSE (text.contains ("%AppName%"));
    const auto credits = resources::getText ("about/credits.txt").trim();
    // Only the beginning is compared here, since the credits open the text; the parts that follow
    // them are checked by the test of the whole text below.
    EXPECT_TRUE (text.startsWith (credits.replace ("%AppName%", GetParam().nameWithChannel))) << text;
}

INSTANTIATE_TEST_SUITE_P (AboutWindow, AboutWindowTitle, ::testing::ValuesIn (titleCases));

TEST (AboutWindow, TheTextHoldsCreditsAcknowledgementsAndWebsiteOfItsEdition)
{
    // Builds the expected text straight from the resources, so a change of wording there needs no
    // change here. Trimming takes off line ends at the edges of a file, which would otherwise add
    // to the line breaks between the parts.
    const auto replaced = [] (std::string_view name) {
        return resources::getText (name).trim().replace ("%AppName%", "Quelbrane Beta");
    };
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video edition" : "audio edition");
        auto details = detailsFor ({ 2, 1, 0, "Beta" });
        details.videoEdition = video;
        AboutComponent about ({ 0, 80, 600, 180 }, details);
        auto& editor = about.getTextEditor();
        EXPECT_FALSE (editor.isEnabled());
        EXPECT_TRUE (editor.isMultiLine());
        EXPECT_TRUE (editor.isReadOnly());

        const auto text = editor.getText();
        const auto ownAcknowledgements = replaced (video ? "about/acknowledgements-video.txt" : "about/acknowledgements.txt");
        const auto otherAcknowledgements = replaced (video ? "about/acknowledgements.txt" : "about/acknowledgements-video.txt");
        // The order and the gaps are part of the check: a blank line after the credits, a single
        // line break between the notice and the acknowledgements, and a blank line before the
        // website.
        EXPECT_EQ (text, replaced ("about/credits.txt") + "\n\n" + replaced ("about/asio-notice.txt") + "\n" + ownAcknowledgements
                             + "\n\n" + replaced ("about/website.txt"));
        // The two editions must differ. As the loop swaps their roles, the next check also proves
        // that neither list is contained in the other.
        EXPECT_NE (ownAcknowledgements, otherAcknowledgements);
        EXPECT_FALSE (text.contains (otherAcknowledgements));
    }
}

TEST (AboutWindow, TheOptionLabelNamesTheProgramAndItsPublisher)
{
    AboutComponent plain ({ 0, 80, 600, 180 }, detailsFor ({ 2, 1, 0, "Beta" }));
    EXPECT_EQ (plain.getOptionLabel().getName(), "sendAnonymousDataLabel");
    EXPECT_EQ (plain.getOptionLabel().getText(), "Help improve Quelbrane by sending anonymous usage stats.")
        << "the plain name, without the channel";

    // A translation may name the publisher as well.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (
        "language: Test\n\"Help improve %APPNAME% by sending anonymous usage stats.\" = \"%APPPUBLISHER% thanks you for improving %APPNAME%.\"",
        false));
    // The label's text is looked up while the component is built. The lookup goes by the text with
    // its placeholders still in it, so they are filled in after translation, and a translation can
    // use %APPPUBLISHER% although the English text does not.
    AboutComponent translated ({ 0, 80, 600, 180 }, detailsFor ({ 2, 1, 0, "Beta" }));
    // The mappings belong to the whole process, so they are dropped before the check; the label
    // keeps the text it was built with.
    juce::LocalisedStrings::setCurrentMappings (nullptr);
    EXPECT_EQ (translated.getOptionLabel().getText(), "Tarnweld thanks you for improving Quelbrane.");
}

//==============================================================================
/** Counts what the settings manager tells its listeners of one key. */
struct KeyListener final : settings::SettingsListener
{
    // Other keys are let through uncounted, so the count below stands for changes of this one
    // setting.
    void settingChanged (settings::SettingsManager*, int key) override { calls += key == anonymousDataKey ? 1 : 0; }
    int calls = 0;
};

TEST (AboutWindow, TheToggleWritesTheSettingAndFollowsAChangeMadeElsewhere)
{
    EngineSettings engine;
    KeyListener listener;
    engine.manager.addListener (&listener);
    AboutComponent about ({ 0, 80, 600, 180 }, detailsFor ({ 2, 0, 3, {} }, &engine.manager));
    auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (about.getOptionEditor());
    ASSERT_NE (toggle, nullptr);
    EXPECT_FALSE (toggle->getButton().getToggleState());
    EXPECT_FALSE (toggle->getButton().getWantsKeyboardFocus()) << "Return must reach the window, not the toggle";

    // JUCE delivers triggerClick through the message queue, so the setting changes only once
    // messages are pumped; reading it directly after this call would be too early.
    toggle->getButton().triggerClick();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return engine.manager.getValue (anonymousDataKey).getBool(); }));
    // The count must be exactly one: if a click were reported twice before the check, the
    // condition could no longer come true.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.calls == 1; }));

    // The click has left the setting on, so turning it off is a real change that the toggle has to
    // follow; the next step tries the other direction.
    engine.manager.setValue (anonymousDataKey, settings::PropertyValue (false));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! toggle->getButton().getToggleState(); }));
    engine.manager.setValue (anonymousDataKey, settings::PropertyValue (true));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return toggle->getButton().getToggleState(); }));
    // The listener is destroyed before the engine settings, so it must leave the manager first or
    // the manager would keep a pointer to an object that is gone.
    engine.manager.removeListener (&listener);
}

//==============================================================================
TEST (AboutWindow, TheProgramsSplashIsTheAboutWindowOfItsPictureVersionAndSetting)
{
    // The order of these three matters: the program uses the folder and the application refers to
    // the program, and they are destroyed in the reverse order.
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_NE (program.getEditor(), nullptr);

    auto* splash = dynamic_cast<AboutWindow*> (program.getEditor()->getSplash());
    ASSERT_NE (splash, nullptr);
    EXPECT_TRUE (splash->isOnDesktop());
    EXPECT_NE (splash->getPicture(), nullptr);
    // This is the size of the compiled-in picture; the fallback without a picture would be 420 x
    // 420.
    EXPECT_EQ (splash->getLocalBounds(), juce::Rectangle<int> (0, 0, 600, 400));
    auto& about = splash->getAboutComponent();
    EXPECT_EQ (about.getTitleLabel().getText(), program.getVersion().toString (false, false));
    EXPECT_TRUE (about.getTextEditor().getText().contains (program.getName())) << about.getTextEditor().getText();
    // The text was laid out in a typeface the system has: in one it lacks, the words have no
    // widths, and each line's words are drawn over one another.
    EXPECT_TRUE (about.getTextEditor().getFont().getTypefacePtr()->getName().isNotEmpty());

    auto* toggle = dynamic_cast<settings::BoolPropertyEditorComponent*> (about.getOptionEditor());
    ASSERT_NE (toggle, nullptr) << "bound to the program's own settings";
    toggle->getButton().triggerClick();
    // Reads the program's own manager, which shows that the splash is bound to that one and not to
    // a separate set of settings.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return program.getSettings()->getValue (anonymousDataKey).getBool(); }));
    EXPECT_EQ (application.stop(), 0);
}
} // namespace about_window_test
