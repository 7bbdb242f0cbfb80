/*
 * Checks how layout components take dragged items and files, paint their drop highlight and make
 * drag images. Handlers are script function names held by the component; a fake script host
 * records each call and gives prepared answers, so tests can compare the exact script text.
 * Painting is checked by reading single pixels from off-screen snapshots. Painters have to exist
 * before a style can reach them, and several tests depend on that order. The later tests load
 * small pages and follow highlight classes from the markup, from direct calls and from another
 * thread to the painted colour.
 */
#include "skin/core/LayoutComponentPainter.h"
#include "skin/core/LayoutComponentThatIsDragAndDropContainer.h"
#include "skin/core/ScriptText.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"
#include "skin/core/tests/LayoutPageTestSupport.h"
#include "skin/core/tests/RecordingScriptHost.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace layout_component_drag_and_drop_test
{
using layout_component_test::RecordingHost;
using layout_component_test::RecordingWidget;
using layout_component_test::styleWith;
using sorvane::LayoutComponent;
using SourceDetails = juce::DragAndDropTarget::SourceDetails;

/** A script manager whose synchronous runs answer what the test says, by source name; with
    `noContext` every run fails as when no script context exists. */
class AnsweringScripts : public script_host_testing::RecordingScriptHost
{
public:
    // Each call is recorded first, even one that then fails. A failure returns -1 and leaves
    // `result` as it was; a success returns 0 with the answer stored under the source name.
    int executeScript (const juce::String& code, juce::String& result, const juce::String& sourceName, int,
                       bool synchronous) override
    {
        calls.push_back ((synchronous ? "sync " : "async ") + sourceName + ": " + code);
        if (noContext)
            return -1;
        // A source name without a prepared answer yields an empty string, because the map creates
        // the missing entry.
        result = answers[sourceName];
        return 0;
    }

    std::map<juce::String, juce::String> answers;
    bool noContext = false;
};

class ScriptedHost : public RecordingHost
{
public:
    // The getter is const but hands out a pointer that can change the scripts, which is why the
    // member is mutable.
    sorvane::ScriptHost* getScriptHost() const override { return &scripts; }
    mutable AnsweringScripts scripts;
};

/** Hears only the drag operations. */
struct DragListener : LayoutComponent::Listener
{
    // Notes the event before it may delete the component. The list belongs to the listener, so it
    // can still be read after the component has gone.
    void layoutComponentItemDragEnter (LayoutComponent& c) override
    {
        heard.add ("enter");
        if (deleteOnEnter)
            delete &c;
    }
    void layoutComponentItemDragExit (LayoutComponent&) override { heard.add ("exit"); }
    juce::StringArray heard;
    bool deleteOnEnter = false;
};

/** A drop target 60 x 40 with a widget, its drop painters made as the layout manager makes
    them, and a dragged item described as "pads|12". */
struct Target
{
    Target()
    {
        component->setBounds (0, 0, 60, 40);
        component->createDropPainters();
        component->addListener (&listener);
    }

    // Draws the component into an image, so painting can be checked without a window on the
    // screen.
    juce::Colour pixelAt (int x, int y)
    {
        return component->createComponentSnapshot (component->getLocalBounds(), false).getPixelAt (x, y);
    }

    // Members are built in this order and destroyed in reverse, so the host exists before the
    // component and outlives it.
    ScriptedHost host;
    std::unique_ptr<LayoutComponent> component = std::make_unique<LayoutComponent> (new RecordingWidget(), nullptr, nullptr, true);
    DragListener listener;
    juce::Component source;
    SourceDetails item { juce::var ("pads|12"), &source, { 5, 5 } };
    std::vector<juce::String>& calls = host.scripts.calls;
};

//==============================================================================
TEST (LayoutComponentItemDrop, WithoutAnInterestHandlerNoItemIsAcceptedWhateverTheDropHandlerSays)
{
    Target t;
    t.component->onDropped = "take";
    // The prepared "true" would lead to acceptance if a script were asked, so the refusal can only
    // come from the missing interest handler.
    t.host.scripts.answers["isInterestedInDragSource"] = "true";
    EXPECT_FALSE (t.component->isInterestedInDragSource (t.item));
    EXPECT_TRUE (t.calls.empty()) << "no script is asked";
}

// One script answer, given to both questions, and what each should make of it.
struct AnswerCase
{
    const char* answer;
    bool interested;
    bool refused;
};

class LayoutComponentDragAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

// The two questions have opposite defaults: interest needs a clear yes, a refusal needs a clear
// no. An answer such as "1" therefore means neither interested nor refused.
TEST_P (LayoutComponentDragAnswers, OnlyTrueIsInterestAndOnlyFalseIsARefusal)
{
    Target t;
    t.component->isInterestedInDrop = "wants";
    t.component->canDrag = "may";
    t.host.scripts.answers["isInterestedInDragSource"] = GetParam().answer;
    t.host.scripts.answers["itemDragEnterForbidden"] = GetParam().answer;

    EXPECT_EQ (t.component->isInterestedInDragSource (t.item), GetParam().interested);
    EXPECT_EQ (t.component->isItemDragRefused (t.item), GetParam().refused);
    ASSERT_EQ (t.calls.size(), 2u);
    // The item's description becomes the handler's one quoted argument. Both questions run
    // synchronously because the caller needs the answer before it can return.
    EXPECT_EQ (t.calls[0], "sync isInterestedInDragSource: wants('pads|12');");
    EXPECT_EQ (t.calls[1], "sync itemDragEnterForbidden: may('pads|12');");
}

// Matching is exact: "TRUE" and "1" count no more than an empty answer.
INSTANTIATE_TEST_SUITE_P (Answers, LayoutComponentDragAnswers,
                          ::testing::Values (AnswerCase { "true", true, false }, AnswerCase { "false", false, true },
                                             AnswerCase { "", false, false }, AnswerCase { "TRUE", false, false },
                                             AnswerCase { "1", false, false }));

TEST (LayoutComponentItemDrop, WithoutAScriptContextNothingIsAcceptedAndNothingRefused)
{
    Target t;
    t.component->isInterestedInDrop = "wants";
    t.component->canDrag = "may";
    t.component->isInterestedInFileDrop = "files";
    // Each run now returns -1 before the prepared answers are looked up. They are the opposite of
    // what is expected below, so a component that used them would fail the test.
    t.host.scripts.noContext = true;
    t.host.scripts.answers["isInterestedInDragSource"] = "true";
    t.host.scripts.answers["itemDragEnterForbidden"] = "false";
    t.host.scripts.answers["isInterestedInFileDrag"] = "true";
    EXPECT_FALSE (t.component->isInterestedInDragSource (t.item));
    EXPECT_FALSE (t.component->isItemDragRefused (t.item));
    EXPECT_FALSE (t.component->isInterestedInFileDrag ({ "/a" }));
}

TEST (LayoutComponentItemDrop, WithoutACanDragHandlerNoDragIsRefusedAndNoScriptRuns)
{
    Target t;
    EXPECT_FALSE (t.component->isItemDragRefused (t.item));
    EXPECT_TRUE (t.calls.empty());
}

TEST (LayoutComponentItemDrop, EnterHighlightsAndTellsTheListenersDropEndsItAndHandsTheItemToTheScript)
{
    Target t;
    t.component->onDropped = "take";
    t.component->setDropHighlightStyle (styleWith ({ { "background-color", "#ff0000" } }), nullptr);
    // Alpha 0 makes the pixel fully transparent: the component paints nothing here by itself, so
    // any later colour comes from the highlight.
    EXPECT_EQ (t.pixelAt (30, 20), juce::Colour (0xff000000).withAlpha (0.0f)) << "no highlight before the drag";

    t.component->itemDragEnter (t.item);
    EXPECT_TRUE (t.component->dragOver);
    EXPECT_EQ (t.listener.heard, juce::StringArray ({ "enter" }));
    EXPECT_EQ (t.pixelAt (30, 20), juce::Colour (0xffff0000)) << "the highlight paints over the component";
    EXPECT_EQ (t.component->getDropWindow(), nullptr) << "no native window: no drop window";

    // No itemDragExit is sent here; the drop itself has to clear the flag, tell the listeners
    // "exit" and start the script.
    t.component->itemDropped (t.item);
    EXPECT_FALSE (t.component->dragOver);
    EXPECT_EQ (t.listener.heard, juce::StringArray ({ "enter", "exit" }));
    EXPECT_NE (t.pixelAt (30, 20), juce::Colour (0xffff0000));
    ASSERT_EQ (t.calls.size(), 1u);
    // The drop runs asynchronously, as nothing waits for its result, unlike the interest and
    // refusal questions.
    EXPECT_EQ (t.calls[0], "async itemDropped: take('pads|12');");
}

TEST (LayoutComponentItemDrop, ADescriptionWithQuotesReachesTheScriptAsText)
{
    Target t;
    t.component->onDropped = "take";
    // Pasted in as it is, this description would close the quoted argument and start a second
    // call.
    const SourceDetails quoted { juce::var ("it's'); evil('"), &t.source, {} };
    t.component->itemDropped (quoted);
    ASSERT_EQ (t.calls.size(), 1u);
    // Each single quote arrives with a backslash in front (the doubled backslashes are C++
    // escapes), so the whole description stays one string argument.
    EXPECT_EQ (t.calls[0], "async itemDropped: take('it\\'s\\'); evil(\\'');");
}

TEST (LayoutComponentItemDrop, AListenerThatDeletesTheComponentOnEnterEndsTheEnter)
{
    Target t;
    // Without a canDrag handler no script would be asked in any case, and the empty call list at
    // the end would prove nothing.
    t.component->canDrag = "may";
    t.listener.deleteOnEnter = true;
    const int live = LayoutComponent::getNumLive();
    // Ownership is released first because the listener deletes the component during this call;
    // otherwise the unique_ptr would delete it a second time.
    t.component.release()->itemDragEnter (t.item);
    EXPECT_EQ (LayoutComponent::getNumLive(), live - 1);
    EXPECT_TRUE (t.calls.empty()) << "the refusal is not asked of a deleted component";
}

//==============================================================================
/** Paths that break every plain separator: a Linux file name may hold anything but NUL
    and "/". */
juce::StringArray awkwardPaths()
{
    // The entries hold, in turn, a bar, a comma with a space, a line break, both kinds of quotes
    // with a backslash, a control character, and characters beyond ASCII. The last is written as
    // UTF-8 bytes and needs CharPointer_UTF8 to be read as such.
    return { "/music/a|b.wav",
             "/music/c, d.wav",
             "/music/line\nend.wav",
             "/music/say \"hi\" \\ 'so'.wav",
             "/music/bell\a.wav",
             juce::String (juce::CharPointer_UTF8 ("/music/caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5.wav")) };
}

/** What a script gets for those paths: one JSON array, control characters escaped, other
    characters as they are. */
juce::String awkwardPathsJson()
{
    // The raw literals show the backslashes just as the JSON has them. The last piece is an
    // ordinary literal because its \x escapes must become bytes, which a raw literal would not do.
    // Single quotes stay unescaped, as JSON requires no escape for them.
    return juce::CharPointer_UTF8 (R"(["/music/a|b.wav","/music/c, d.wav","/music/line\u000aend.wav",)"
                                   R"("/music/say \"hi\" \\ 'so'.wav","/music/bell\u0007.wav",)"
                                   "\"/music/caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xb5.wav\"]");
}

TEST (LayoutComponentFileDrop, DroppedFilesReachTheHandlerOnceAsOneJsonArrayOfTheirPaths)
{
    Target t;
    t.component->isInterestedInFileDrop = "files";
    t.component->onFileDropped = "dropped";
    t.host.scripts.answers["isInterestedInFileDrag"] = "true";
    const auto files = awkwardPaths();

    EXPECT_TRUE (t.component->isInterestedInFileDrag (files));
    t.component->fileDragEnter (files, 3, 3);
    EXPECT_TRUE (t.component->dragOver);
    t.component->filesDropped (files, 3, 3);
    EXPECT_FALSE (t.component->dragOver);

    // One call for the question and one for the drop: fileDragEnter runs no script, and the six
    // files do not lead to six calls.
    ASSERT_EQ (t.calls.size(), 2u);
    // The JSON text is itself wrapped as a script argument, so it is escaped a second time for the
    // script; buildScriptCall gives the expected form of that.
    EXPECT_EQ (t.calls[0], "sync isInterestedInFileDrag: files" + sorvane::buildScriptCall (awkwardPathsJson()));
    EXPECT_EQ (t.calls[1], "async filesDropped: dropped" + sorvane::buildScriptCall (awkwardPathsJson()));
}

TEST (LayoutComponentFileDrop, ThePathsTextReadsBackAsThePathsAndNoPathsAsAnEmptyArray)
{
    const auto files = awkwardPaths();
    const auto text = LayoutComponent::filePathsText (files);
    EXPECT_EQ (text, awkwardPathsJson());

    // Reading the text back with a JSON parser shows that no path was split, joined or altered,
    // whatever the exact escapes look like.
    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isArray());
    juce::StringArray back;
    for (const auto& path : *parsed.getArray())
        back.add (path.toString());
    EXPECT_EQ (back, files);

    // No paths still give valid JSON, so a handler can parse the text without a special case for
    // an empty string.
    EXPECT_EQ (LayoutComponent::filePathsText ({}), "[]");
    EXPECT_EQ (LayoutComponent::filePathsText ({ "/one.wav" }), R"(["/one.wav"])");
}

TEST (LayoutComponentFileDrop, AFileDragThatLeavesRemovesTheHighlightAndCallsNoHandler)
{
    Target t;
    t.component->onFileDropped = "dropped";
    // The pixels read below, x 0 and 1 at y 20, lie on the left edge halfway down, so the width of
    // 2 given as border-top shows on that side as well.
    t.component->setDropHighlightStyle (styleWith ({ { "border-color", "#0000ff" }, { "border-top", "2" } }), nullptr);
    t.component->fileDragEnter ({ "/a.wav" }, 1, 1);
    EXPECT_EQ (t.pixelAt (0, 20), juce::Colour (0xff0000ff)) << "the border highlight is drawn";
    EXPECT_EQ (t.pixelAt (1, 20), juce::Colour (0xff0000ff));

    // Leaving clears the flag and the highlight just as a drop does, but the drop handler must not
    // run, which the empty call list confirms.
    t.component->fileDragExit ({ "/a.wav" });
    EXPECT_FALSE (t.component->dragOver);
    EXPECT_NE (t.pixelAt (0, 20), juce::Colour (0xff0000ff));
    EXPECT_TRUE (t.calls.empty());
}

TEST (LayoutComponentFileDrop, WithoutAnInterestHandlerNoFilesAreAccepted)
{
    Target t;
    t.component->onFileDropped = "dropped";
    EXPECT_FALSE (t.component->isInterestedInFileDrag ({ "/a.wav" }));
    EXPECT_TRUE (t.calls.empty());
}

//==============================================================================
TEST (LayoutComponentDragImage, OnlyADragImageClassGivesAnImageOfItsStyle)
{
    LayoutComponent component (nullptr, nullptr, nullptr, false);
    // The size set here is the size of the drag image expected below.
    component.setBounds (0, 0, 30, 20);
    EXPECT_FALSE (component.createDragImage().isValid()) << "no painter";

    // A painter alone gives no image. Only setDragImageStyle, called once the painter exists, sets
    // hasDragImageClass and makes createDragImage return a valid one.
    component.createDragImagePainter();
    EXPECT_FALSE (component.createDragImage().isValid()) << "no class: the container snapshots the component";

    component.setDragImageStyle (styleWith ({ { "background-color", "#00ff00" } }), nullptr);
    EXPECT_TRUE (component.hasDragImageClass);
    const auto image = component.createDragImage();
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 30);
    EXPECT_EQ (image.getHeight(), 20);
    EXPECT_EQ (image.getPixelAt (15, 10), juce::Colour (0xff00ff00));
}

// Both style setters leave the component as it was when the matching painter is absent: they
// neither create it nor keep a flag. Callers must create the painters first.
TEST (LayoutComponentDragImage, AStyleWithoutAPainterChangesNothing)
{
    LayoutComponent component (nullptr, nullptr, nullptr, false);
    component.setDragImageStyle (styleWith ({ { "background-color", "#00ff00" } }), nullptr);
    component.setDropHighlightStyle (styleWith ({ { "background-color", "#00ff00" } }), nullptr);
    EXPECT_FALSE (component.hasDragImageClass);
    EXPECT_EQ (component.getDragImagePainter(), nullptr);
    EXPECT_EQ (component.getDropBackgroundPainter(), nullptr);
}

TEST (LayoutComponentPainters, AnInstalledMakerReplacesThePlainPainters)
{
    // A type local to the test, so that the dynamic_cast at the end can tell an installed painter
    // from a plain one.
    struct Counting : sorvane::LayoutComponentPainter
    {
        void applyStyle (const sorvane::LayoutComponentStyle&, sorvane::SkinSource*) override {}
        void setSize (int, int) override {}
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };
    juce::StringArray made;
    // The maker is set for the whole process and notes the kind of each painter it is asked for.
    sorvane::LayoutComponentPainter::setMaker ([&made] (sorvane::LayoutComponentPainter::Kind kind) {
        made.add (kind == sorvane::LayoutComponentPainter::Kind::border ? "border" : "background");
        return std::make_unique<Counting>();
    });
    LayoutComponent component (nullptr, nullptr, nullptr, false);
    component.createDropPainters();
    component.createDragImagePainter();
    // Taken out again before the checks: the maker holds a reference to the local `made`, and
    // later tests need the plain painters back.
    sorvane::LayoutComponentPainter::setMaker (nullptr);
    // createDropPainters asks for the background and then the border; the last background is the
    // one for the drag image.
    EXPECT_EQ (made, juce::StringArray ({ "background", "border", "background" }));
    EXPECT_NE (dynamic_cast<Counting*> (component.getDropBorderPainter()), nullptr);
}

TEST (LayoutComponentDragAndDropContainer, DragsCarryNoFilesOutOfTheProgram)
{
    sorvane::LayoutComponentThatIsDragAndDropContainer body (nullptr, nullptr, nullptr, false);
    juce::StringArray files;
    bool canMove = true;
    const SourceDetails item { juce::var ("pads|1"), &body, {} };
    EXPECT_FALSE (body.shouldDropFilesWhenDraggedExternally (item, files, canMove));
    EXPECT_TRUE (files.isEmpty());
    // JUCE starts this search at the component's parent and not at the component itself; the body
    // has no parent here, so nothing is found.
    EXPECT_EQ (juce::DragAndDropContainer::findParentDragContainerFor (&body), nullptr) << "it contains the drags of its children";
}

//==============================================================================
using sorvane_page_test::LayoutPage;

// The page's blocks cover the combinations: either interest attribute makes a drop target,
// dragDescription makes a drag source, and the class attributes only add a style to what those
// have made.
TEST_F (LayoutPage, DropTargetsGetTheirPaintersWithOrWithoutAHighlightClass)
{
    ASSERT_EQ (load (R"x(<page><head><style>
            <lit background-color="#ff0000"/>
        </style></head><body>
        <block id="plain" isInterestedInDrop="wants"/>
        <block id="files" isInterestedInFileDrop="wants" dropHighlightClass="lit"/>
        <block id="source" dragDescription="pads|{{n}}" dragHighlighClass="lit"/>
        <block id="sourceOnly" dragDescription="pads|1"/>
        <block id="none" dropHighlightClass="lit"/>
    </body></page>)x"),
               0);

    auto* plain = find ("plain");
    ASSERT_NE (plain, nullptr);
    EXPECT_NE (plain->getDropBackgroundPainter(), nullptr) << "made with the default style";
    EXPECT_NE (plain->getDropBorderPainter(), nullptr);
    EXPECT_EQ (plain->getDragImagePainter(), nullptr);

    auto* files = find ("files");
    files->setSize (20, 10);
    // Setting the flag is enough to show the highlight in the snapshot; the pixel read is the
    // centre of the 20 x 10 component.
    files->dragOver = true;
    EXPECT_EQ (files->createComponentSnapshot (files->getLocalBounds(), false).getPixelAt (10, 5), juce::Colour (0xffff0000));

    EXPECT_TRUE (find ("source")->hasDragImageClass);
    EXPECT_EQ (find ("source")->getDropBackgroundPainter(), nullptr);
    // The description alone brings the painter, but without a class the component gives no drag
    // image of its own.
    EXPECT_NE (find ("sourceOnly")->getDragImagePainter(), nullptr);
    EXPECT_FALSE (find ("sourceOnly")->hasDragImageClass);
    EXPECT_EQ (find ("none")->getDropBackgroundPainter(), nullptr) << "a highlight class alone makes no target";
}
} // namespace layout_component_drag_and_drop_test

namespace layout_component_drop_highlight_class_test
{
using sorvane::LayoutComponent;
using sorvane_page_test::LayoutPage;

/** Drop targets and a plain block on a page whose classes colour a highlight. */
class DropHighlightClass : public LayoutPage
{
protected:
    // The base class prepares the page support, so it runs before load(). If the assertion fails
    // here, GoogleTest does not run the test's body.
    void SetUp() override
    {
        LayoutPage::SetUp();
        ASSERT_EQ (load (R"x(<page><head><style>
                <red background-color="#ff0000"/>
                <blue background-color="#0000ff"/>
            </style></head><body>
            <block id="target" isInterestedInDrop="wants" dropHighlightClass="red"/>
            <block id="plain"/>
        </body></page>)x"),
                   0);
    }

    /** The colour the highlight paints while a drag is over the component. */
    static juce::Colour highlightOf (LayoutComponent& component)
    {
        component.setSize (20, 10);
        component.dragOver = true;
        const auto colour = component.createComponentSnapshot (component.getLocalBounds(), false).getPixelAt (10, 5);
        component.dragOver = false;
        return colour;
    }
};

TEST_F (DropHighlightClass, TheElementsClassIsKeptAndATargetsHighlightTakesANewOne)
{
    auto* target = find ("target");
    ASSERT_NE (target, nullptr);
    EXPECT_EQ (target->dropHighlightClass, "red");
    EXPECT_EQ (highlightOf (*target), juce::Colour (0xffff0000));

    // The call has to renew both the stored name and the style of the existing painters, so the
    // test checks the name and then the painted colour.
    layout().setDropHighlightClass (target, "blue");
    EXPECT_EQ (target->dropHighlightClass, "blue");
    EXPECT_EQ (highlightOf (*target), juce::Colour (0xff0000ff));

    layout().setDropHighlightClass (target, "");
    EXPECT_EQ (highlightOf (*target), juce::Colour (0x00000000)) << "no class paints the default, transparent, style";
}

TEST_F (DropHighlightClass, AComponentThatTakesNoDropsKeepsTheClassForLaterPainters)
{
    auto* plain = find ("plain");
    layout().setDropHighlightClass (plain, "blue");
    EXPECT_EQ (plain->dropHighlightClass, "blue");
    EXPECT_EQ (plain->getDropBackgroundPainter(), nullptr) << "a highlight class alone makes no target";

    // This element names no highlight class. The new painters take the stored "blue", which shows
    // that the earlier call was not lost for lack of painters.
    layout().applyElementAttributes ("plain", R"x(<block isInterestedInDrop="wants"/>)x");
    ASSERT_NE (plain->getDropBackgroundPainter(), nullptr);
    EXPECT_EQ (highlightOf (*plain), juce::Colour (0xff0000ff));
}

TEST_F (DropHighlightClass, AppliedElementAttributesBringTheirHighlightClass)
{
    // One element brings both the file interest and the class, so the painters are made and styled
    // within a single call to a block that had neither.
    layout().applyElementAttributes ("plain", R"x(<block isInterestedInFileDrop="wants" dropHighlightClass="red"/>)x");
    auto* plain = find ("plain");
    EXPECT_EQ (plain->dropHighlightClass, "red");
    EXPECT_EQ (highlightOf (*plain), juce::Colour (0xffff0000));
}

TEST_F (DropHighlightClass, AnotherThreadsChangeArrivesOnTheMessageThreadAndNotForAGoneComponent)
{
    // Safe pointers, because one of the two components is deleted below while a change for it may
    // still be waiting.
    juce::Component::SafePointer<LayoutComponent> target (find ("target"));
    juce::Component::SafePointer<LayoutComponent> plain (find ("plain"));
    std::thread script ([&] {
        layout().setDropHighlightClass (target, "blue");
        layout().setDropHighlightClass (plain, "blue");
    });
    // After the join both changes have been requested, but this thread has not yet dispatched any
    // messages, so the old class must still be in place.
    script.join();
    EXPECT_EQ (target->dropHighlightClass, "red") << "nothing changed on the calling thread";

    // Removes the second component before its change can arrive; the waiting change must cope with
    // a target that no longer exists.
    layout().removeComponent ("plain", 0);
    ASSERT_EQ (plain.getComponent(), nullptr);
    // Dispatches messages until the change reaches the first component, and fails the test if it
    // does not arrive.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return target->dropHighlightClass == "blue"; }));
    EXPECT_EQ (highlightOf (*target), juce::Colour (0xff0000ff));
}
} // namespace layout_component_drop_highlight_class_test
