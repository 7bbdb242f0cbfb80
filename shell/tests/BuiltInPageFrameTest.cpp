// The built-in page's frame and top bar, loaded in process into windows of the sizes the
// page is made for: where the areas lie, that every top-bar control is there, shown, inside
// the bar and clear of the others, which control of the session each one is bound to, and
// what the bar draws.

#include "control/addresses/ControlAddress.h"
#include "resources/SkinTable.h"
#include "shell/SkinBinaryData.h"
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutManager.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

namespace
{
struct WindowSize
{
    int width, height;
};

std::ostream& operator<< (std::ostream& out, const WindowSize& s) { return out << s.width << "x" << s.height; }

/** The built-in page in a window of its own, off the desktop, with the page's errors kept. */
class LoadedPage
{
public:
    explicit LoadedPage (WindowSize size)
    {
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([this] (const juce::String& text, int severity) {
            if (severity >= sorvane::LayoutManager::errorSeverity)
                problems.add (text);
        });
        // The program's window has the system's frame: the page gets the whole window.
        window.setUsingNativeTitleBar (true);
        window.setSize (size.width, size.height);
        layout.setUp (&window, nullptr, 0, 0, false, false);
        loaded = layout.loadPage (source.get(), 0, true, false, true, nullptr) == 0;
    }

    ~LoadedPage() { sorvane::LayoutManager::deleteInstance(); }

    juce::Component* find (const juce::String& id) const { return sorvane::LayoutManager::getInstance().getComponent (id, false); }

    /** The component's bounds in the window, empty when it is missing. */
    juce::Rectangle<int> boundsOf (const juce::String& id) const
    {
        auto* c = find (id);
        return c != nullptr ? window.getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }

    /** Visible itself and through every parent up to the window. */
    bool isShown (const juce::String& id) const
    {
        for (auto* c = find (id); c != nullptr; c = c->getParentComponent())
        {
            if (c == &window)
                return true;
            if (! c->isVisible())
                return false;
        }
        return false;
    }

    juce::Image picture() { return window.createComponentSnapshot (window.getLocalBounds()); }

    std::unique_ptr<quelbrane_program::SkinBinaryData> source = quelbrane_program::createBuiltInSkinSource();
    juce::DocumentWindow window { "page", juce::Colours::black, 0, false };
    juce::StringArray problems;
    bool loaded = false;
};

// The sizes the page is made for, and the smallest window the program allows.
const WindowSize pageSizes[] = { { 1280, 800 }, { 2560, 1440 }, { 800, 500 } };

class PageAtSize : public ::testing::TestWithParam<WindowSize>
{
protected:
    LoadedPage page { GetParam() };
};

std::string sizeName (const testing::TestParamInfo<WindowSize>& info)
{
    return std::to_string (info.param.width) + "x" + std::to_string (info.param.height);
}

/** Within one pixel: shares of the window are rounded where the layout cuts them. */
void expectNear (int actual, double expected, const char* what)
{
    EXPECT_NEAR (actual, expected, 1.0) << what;
}

//==============================================================================
TEST_P (PageAtSize, AreasTileTheWindowByTheirShares)
{
    ASSERT_TRUE (page.loaded);
    EXPECT_TRUE (page.problems.isEmpty()) << page.problems.joinIntoString ("\n");
    const auto w = (double) GetParam().width, h = (double) GetParam().height;

    const auto bar = page.boundsOf ("topbar");
    EXPECT_EQ (bar.getPosition(), juce::Point<int>());
    EXPECT_EQ (bar.getWidth(), GetParam().width);
    expectNear (bar.getHeight(), std::max (48.0, 0.07 * h), "the bar is 7 % of the height, never under 48 px");

    const auto left = page.boundsOf ("leftArea"), side = page.boundsOf ("sidePanel");
    EXPECT_EQ (left.getX(), 0);
    EXPECT_EQ (left.getY(), bar.getBottom());
    expectNear (left.getWidth(), 0.78 * w, "the left area's share");
    EXPECT_EQ (left.getBottom(), GetParam().height);
    EXPECT_EQ (side.getX(), left.getRight()) << "the side panel follows the left area";
    EXPECT_EQ (side.getY(), bar.getBottom());
    EXPECT_EQ (side.getRight(), GetParam().width);
    EXPECT_EQ (side.getBottom(), GetParam().height);

    const auto grid = page.boundsOf ("grid"), strips = page.boundsOf ("strips");
    EXPECT_EQ (grid.getTopLeft(), left.getTopLeft());
    EXPECT_EQ (grid.getWidth(), left.getWidth());
    expectNear (grid.getHeight(), 0.55 * h, "the grid's share of the height");
    EXPECT_EQ (strips.getY(), grid.getBottom()) << "the strips start under the grid";
    EXPECT_EQ (strips.getX(), left.getX());
    EXPECT_EQ (strips.getWidth(), left.getWidth());
    EXPECT_EQ (strips.getBottom(), left.getBottom());

    const auto editor = page.boundsOf ("padEditor"), master = page.boundsOf ("masterStrip");
    EXPECT_EQ (editor.getTopLeft(), side.getTopLeft());
    EXPECT_EQ (editor.getWidth(), side.getWidth());
    EXPECT_EQ (editor.getHeight(), grid.getHeight()) << "the editor ends where the grid does";
    EXPECT_EQ (master.getY(), editor.getBottom());
    EXPECT_EQ (master.getWidth(), side.getWidth());
    EXPECT_EQ (master.getBottom(), side.getBottom());
}

//==============================================================================
// Every control of the bar, where it sits, and what it is bound to.
enum class Binding
{
    input,          // shows the control's state
    click,          // a click sends to it
    inputAndClick,  // both: shows it and sends to it
    leftDown,       // the left button going down sends to it
    valueChanged,   // a slider or field sends its value to it
    inputAndValue,  // both: shows it and sends its value to it
    none            // sends through its options' scripts
};

struct BarControl
{
    const char* id;
    Binding binding;
    int family, instance, number;
};

// Session: family 1; beat clock: 28 (0x1c); recorder: 30 (0x1e). Instance 1 throughout.
const BarControl barControls[] = {
    { "logo", Binding::none, 0, 0, 0 },
    { "tempoDown", Binding::click, 0x1c, 1, 7 },
    { "tempo", Binding::inputAndValue, 0x1c, 1, 5 },
    { "tempoUp", Binding::click, 0x1c, 1, 6 },
    { "tapTempo", Binding::leftDown, 0x1c, 1, 9 },
    { "tempoReset", Binding::click, 1, 1, 7 },
    { "quantize", Binding::inputAndClick, 1, 1, 0x10 },
    { "metronome", Binding::inputAndClick, 1, 1, 0x1f },
    { "link", Binding::inputAndClick, 1, 1, 0x1a },
    { "linkPeers", Binding::input, 1, 1, 0x1c },
    { "masterVolume", Binding::inputAndValue, 1, 1, 0xd },
    { "masterMeter", Binding::input, 1, 1, 0x14 },
    { "masterMeterRight", Binding::input, 1, 1, 0x15 },
    { "record", Binding::inputAndClick, 0x1e, 1, 1 },
    { "recordTime", Binding::input, 0x1e, 1, 4 },
    { "recordState", Binding::input, 0x1e, 1, 2 },
    { "stopAll", Binding::click, 1, 1, 0x1d },
    { "stopAllNow", Binding::click, 1, 1, 0x1e },
    { "menu", Binding::none, 0, 0, 0 },
};

control::ControlAddress addressOf (const BarControl& c)
{
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) c.family), control::ControlInstance ((std::uint8_t) c.instance),
                                    control::ControlSubIndex (0), control::ControlNumber ((std::uint16_t) c.number));
}

TEST_P (PageAtSize, EveryBarControlIsShownInsideTheBarClearOfTheOthers)
{
    ASSERT_TRUE (page.loaded);
    const auto bar = page.boundsOf ("topbar");
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> placed;
    for (const auto& c : barControls)
    {
        ASSERT_NE (page.find (c.id), nullptr) << c.id;
        EXPECT_TRUE (page.isShown (c.id)) << c.id;
        const auto bounds = page.boundsOf (c.id);
        EXPECT_GE (bounds.getWidth(), 12) << c.id << " is wide enough to hit";
        EXPECT_GE (bounds.getHeight(), 8) << c.id << " is high enough to hit";
        EXPECT_TRUE (bar.contains (bounds)) << c.id << " " << bounds.toString() << " lies outside the bar " << bar.toString();
        for (const auto& [otherId, other] : placed)
            EXPECT_FALSE (bounds.intersects (other)) << c.id << " overlaps " << otherId;
        placed.emplace_back (c.id, bounds);
    }
}

TEST (BuiltInPageBindings, EveryBarControlNamesItsSessionControl)
{
    LoadedPage page ({ 1280, 800 });
    ASSERT_TRUE (page.loaded);
    const auto parse = [] (const juce::String& text) {
        control::ControlAddress address;
        return address.fromString (text) ? address : control::ControlAddress();
    };
    for (const auto& c : barControls)
    {
        auto* layoutComponent = dynamic_cast<sorvane::LayoutComponent*> (page.find (c.id));
        ASSERT_NE (layoutComponent, nullptr) << c.id;
        const auto& bindings = layoutComponent->getControlBindings();
        const auto expected = addressOf (c);
        const auto shows = bindings.inputAddresses.size() == 1 && parse (bindings.inputAddresses[0]) == expected;
        const auto clicks = parse (bindings.clickAddress) == expected;
        const auto sendsValue = layoutComponent->valueChangedAddresses.size() == 1
                                && parse (layoutComponent->valueChangedAddresses[0]) == expected;
        switch (c.binding)
        {
            case Binding::input: EXPECT_TRUE (shows) << c.id; break;
            case Binding::click: EXPECT_TRUE (clicks) << c.id; break;
            case Binding::inputAndClick: EXPECT_TRUE (shows && clicks) << c.id; break;
            case Binding::leftDown:
                EXPECT_EQ (parse (bindings.leftButtonDownAddress), expected) << c.id;
                EXPECT_TRUE (bindings.clickAddress.isEmpty()) << c.id << ": a click would count the tap twice";
                break;
            case Binding::valueChanged: EXPECT_TRUE (sendsValue) << c.id; break;
            case Binding::inputAndValue: EXPECT_TRUE (shows && sendsValue) << c.id; break;
            case Binding::none:
                EXPECT_TRUE (bindings.inputAddresses.isEmpty() && bindings.clickAddress.isEmpty()) << c.id;
                break;
        }
    }
}

TEST (BuiltInPageBindings, TextButtonsSayWhatTheyDo)
{
    LoadedPage page ({ 1280, 800 });
    ASSERT_TRUE (page.loaded);
    const std::pair<const char*, juce::String> texts[] = {
        { "tempoDown", juce::String::charToString (0x2212) }, { "tempoUp", "+" }, { "tapTempo", "TAP" },
        { "link", "LINK" }, { "stopAll", "STOP ALL" },
    };
    for (const auto& [id, text] : texts)
    {
        auto* button = dynamic_cast<sorvane::LayoutComponent*> (page.find (id));
        ASSERT_NE (button, nullptr) << id;
        EXPECT_EQ (button->getText().trim(), text) << id;
    }
}

TEST (BuiltInPageBindings, TheMenuOffersPreferencesAboutAndQuitAsApplicationCommands)
{
    LoadedPage page ({ 1280, 800 });
    ASSERT_TRUE (page.loaded);
    // The options' scripts, read from the page the program shows (the text of the module).
    const auto module = juce::parseXML (page.source->getFileText ("modules/topbar.xml"));
    ASSERT_NE (module, nullptr);
    const juce::XmlElement* menu = nullptr;
    for (auto* e = module->getChildByName ("body")->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->getStringAttribute ("id") == "menu")
            menu = e;
    ASSERT_NE (menu, nullptr);

    struct Entry
    {
        juce::String text;
        control::ControlAddress address;
    };
    const Entry expected[] = {
        { "Preferences...", control::ControlAddress (control::ApplicationCommandId (0x20001)) },
        { "About Quelbrane", control::ControlAddress (control::ApplicationCommandId (0x20004)) },
        { "Quit", control::ControlAddress (control::ApplicationCommandId (juce::StandardApplicationCommandIDs::quit)) },
    };
    int index = 0;
    for (auto* option : menu->getChildWithTagNameIterator ("option"))
    {
        ASSERT_LT (index, 3) << "one option too many";
        EXPECT_EQ (option->getAllSubText().trim(), expected[index].text);
        const auto script = option->getStringAttribute ("onSelected");
        const auto text = script.fromFirstOccurrenceOf ("dispatchAppControl('", false, false).upToFirstOccurrenceOf ("')", false, false);
        control::ControlAddress address;
        EXPECT_TRUE (address.fromString (text)) << script;
        EXPECT_EQ (address, expected[index].address) << expected[index].text;
        ++index;
    }
    EXPECT_EQ (index, 3);
}

//==============================================================================
TEST_P (PageAtSize, TheBarDrawsItsGroundControlsAndRecordMark)
{
    ASSERT_TRUE (page.loaded);
    const auto picture = page.picture();
    const auto at = [&picture] (juce::Point<int> p) { return picture.getPixelAt (p.x, p.y); };

    // Between the last control from the left and the first from the right: the bar's ground.
    const auto linkPeers = page.boundsOf ("linkPeers"), master = page.boundsOf ("masterVolume");
    ASSERT_LT (linkPeers.getRight(), master.getX());
    EXPECT_EQ (at ({ (linkPeers.getRight() + master.getX()) / 2, page.boundsOf ("topbar").getCentreY() }), juce::Colour (0xff171d28));

    // The record button: its red mark in the middle on the raised face.
    const auto record = page.boundsOf ("record");
    EXPECT_EQ (at (record.getCentre()), juce::Colour (0xffff4d5e)) << "the record mark";
    EXPECT_EQ (at (record.getTopLeft() + juce::Point<int> (4, record.getHeight() / 2)), juce::Colour (0xff222a38)) << "the button's face";

    // The tempo field is sunk into the ground colour.
    const auto tempo = page.boundsOf ("tempo");
    EXPECT_EQ (at (tempo.getTopLeft() + juce::Point<int> (3, 3)), juce::Colour (0xff10141c)) << "the tempo field";
}

INSTANTIATE_TEST_SUITE_P (Sizes, PageAtSize, testing::ValuesIn (pageSizes), sizeName);

//==============================================================================
// The theme's base classes, which the areas' own sheets build on, drawn from a page of
// their own that reads the built-in skin's main sheet and images.
class ThemePage final : public quelbrane_program::SkinBinaryData
{
public:
    explicit ThemePage (juce::String bodyText)
        : SkinBinaryData ("", &resources::skin_table::getFileName, resources::skin_table::fileCount, &resources::skin_table::find,
                          "application.xml"),
          body (std::move (bodyText))
    {
    }

    juce::String getApplicationText() override
    {
        return R"(<application><head><style source="styles/style.main.xml"/><style>)"
               R"(<cell xPositionning="left" width="100px" height="100px"/>)"
               R"(</style></head><body class="main">)"
               + body + "</body></application>";
    }

private:
    juce::String body;
};

class Theme : public ::testing::Test
{
protected:
    void load (const juce::String& body)
    {
        page = std::make_unique<ThemePage> (body);
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        auto& layout = sorvane::LayoutManager::getInstance();
        layout.setConsoleWriter ([this] (const juce::String& text, int severity) {
            if (severity >= sorvane::LayoutManager::warningSeverity)
                problems.add (text);
        });
        window.setUsingNativeTitleBar (true);
        window.setSize (800, 200);
        layout.setUp (&window, nullptr, 0, 0, false, false);
        ASSERT_EQ (layout.loadPage (page.get(), 0, true, false, true, nullptr), 0);
        EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n");
        picture = window.createComponentSnapshot (window.getLocalBounds());
    }

    ~Theme() override { sorvane::LayoutManager::deleteInstance(); }

    /** The pixel at an angle (radians clockwise from 12 o'clock) and a radius (share of
        half the side) from the centre of the element. */
    juce::Colour at (const juce::String& id, float angle, float radius) const
    {
        auto* c = sorvane::LayoutManager::getInstance().getComponent (id, false);
        const auto bounds = window.getLocalArea (c, c->getLocalBounds()).toFloat();
        const auto r = radius * bounds.getWidth() * 0.5f;
        return picture.getPixelAt (juce::roundToInt (bounds.getCentreX() + r * std::sin (angle)),
                                   juce::roundToInt (bounds.getCentreY() - r * std::cos (angle)));
    }

    std::unique_ptr<ThemePage> page;
    juce::DocumentWindow window { "theme", juce::Colours::black, 0, false };
    juce::StringArray problems;
    juce::Image picture;
};

constexpr float pi = juce::MathConstants<float>::pi;
const juce::Colour amber (0xfff2a93b), track (0xff2e3848);

TEST_F (Theme, AKnobDrawsItsValueAsAnAmberArcOverItsTrack)
{
    // Three quarters of the way: from -135 degrees round to +67.5 degrees.
    load (R"(<slider-rotary-drawable id="k" class="knob cell"><param name="position" value="0.75"/></slider-rotary-drawable>)"
          R"(<slider-rotary-drawable id="c" class="knobCentred cell"><param name="position" value="0.25"/></slider-rotary-drawable>)");
    const float ring = 0.84f;
    EXPECT_EQ (at ("k", -0.6f * pi, ring), amber) << "past the start";
    EXPECT_EQ (at ("k", 0.25f * pi, ring), amber) << "before the value";
    EXPECT_EQ (at ("k", 0.55f * pi, ring), track) << "past the value";
    EXPECT_EQ (at ("k", pi, ring), track) << "the gap at the bottom";
    // A centred knob below its middle: the arc runs back from 12 o'clock to -67.5 degrees.
    EXPECT_EQ (at ("c", -0.25f * pi, ring), amber) << "between the value and the middle";
    EXPECT_EQ (at ("c", 0.25f * pi, ring), track) << "beyond the middle";
    EXPECT_EQ (at ("c", -0.5f * pi, ring), track) << "beyond the value";
}

TEST_F (Theme, ButtonsLightInTheirStatesColour)
{
    const char* const lights[][2] = { { "btnToggle", "fff2a93b" }, { "btnPlay", "ff37d67a" },
                                      { "btnWaiting", "ffffd54a" }, { "btnRecord", "ffff4d5e" } };
    juce::String body;
    for (const auto& light : lights)
        body << "<button id=\"" << light[0] << "\" class=\"" << light[0] << " cell\">"
             << R"(<param name="toggleable" value="true"/><param name="toggleState" value="true"/></button>)";
    body << R"(<button id="plain" class="btn cell"/>)";
    load (body);
    for (const auto& light : lights)
        EXPECT_EQ (at (light[0], 0.0f, 0.5f), juce::Colour::fromString (light[1])) << light[0];
    EXPECT_EQ (at ("plain", 0.0f, 0.5f), juce::Colour (0xff222a38)) << "unlit: the raised face";
}
} // namespace
