/*
 * Checks the model behind the preset list: which preset stays selected when the offered ids
 * change, who is told, how rows map to ids and how a row is painted. The model receives ids and
 * turns them into presets through an adaptor over the fixture's own objects. A recording listener
 * notes the presets it is told about, and the tests clear that record after their set-up, because
 * offering presets can itself select one. The last test makes its requests from another thread and
 * runs the message loop to have them carried out.
 */
#include "mapping/editors/tests/LearnWindowTestSupport.h"
#include "testing/MessagePump.h"

#include <thread>

namespace preset_list_model_tests
{
using namespace learn_window_testing;
using mapping::MappingPreset;

// The order of the members matters. The model's adaptor points at the presets, so they are
// declared first and destroyed last. The listener is destroyed before the model, which is why the
// destructor removes it. Two presets differ just in the case of their first letter, for the lookup
// by name.
class PresetListModelTest : public ::testing::Test
{
protected:
    PresetListModelTest() { model.addListener (&heard); }
    ~PresetListModelTest() override { model.removeListener (&heard); }

    InverterPreset trigger { "Trigger", 1, 0 }, toggler { "Toggler", 2, 1 }, holder { "Holder", 3, 2 }, lower { "holder", 4, 0 };
    mapping::PresetListModel model { std::make_unique<TableAdaptor> (std::vector<MappingPreset*> { &trigger, &toggler, &holder, &lower }) };
    PresetNotifications heard;
};

TEST_F (PresetListModelTest, OfferingPresetsKeepsAStillOfferedSelectionAndOtherwiseSelectsTheFirst)
{
    // A null selectedAfter with told set expects one notification that carries null, which is not
    // the same as no notification.
    const struct
    {
        const char* name;
        MappingPreset* selectedBefore;
        std::vector<MappingPreset*> offered;
        MappingPreset* selectedAfter;
        bool told;
    } cases[] = {
        { "nothing selected yet", nullptr, { &toggler, &holder }, &toggler, true },
        { "the selection is still offered", &holder, { &toggler, &holder }, &holder, false },
        { "the selection is gone", &trigger, { &toggler, &holder }, &toggler, true },
        { "the selection is the new first", &toggler, { &toggler }, &toggler, false },
        { "nothing offered", &holder, {}, nullptr, true },
        { "nothing offered, nothing selected", nullptr, {}, nullptr, false },
    };
    for (const auto& c : cases)
    {
        model.setSelectedPreset (c.selectedBefore);
        // Setting up the starting selection may notify too; without this the record would mix that
        // with the effect of setPresetIds.
        heard.selected.clear();

        std::vector<trelm::Id> ids;
        for (auto* p : c.offered)
            ids.push_back (p->getId());
        model.setPresetIds (ids);

        EXPECT_EQ (model.getSelectedPreset(), c.selectedAfter) << c.name;
        EXPECT_EQ (heard.selected, c.told ? std::vector<MappingPreset*> { c.selectedAfter } : std::vector<MappingPreset*> {}) << c.name;
        EXPECT_EQ (model.getNumRows(), (int) c.offered.size()) << c.name;
    }
}

// The steps run in order, and each starts from the selection the one before it left. Row -1 stands
// for no preset: unforced it is silent when nothing is selected, while a forced request is
// reported even if the selection stays the same.
TEST_F (PresetListModelTest, ARowIsSelectedWhenItsPresetDiffersOrWhenForced)
{
    model.setPresetIds (idsOf ({ &trigger, &toggler, &holder }));
    // Offering the ids has selected the first preset, so the selection is cleared to let the first
    // step start from nothing.
    model.setSelectedPreset (nullptr);
    heard.selected.clear();

    const struct
    {
        int row;
        bool force;
        MappingPreset* selected;
        bool told;
    } steps[] = {
        { -1, false, nullptr, false },
        { 1, false, &toggler, true },
        { 1, false, &toggler, false },
        { 1, true, &toggler, true },
        { 2, false, &holder, true },
        { -1, false, nullptr, true },
        { -1, true, nullptr, true },
    };
    for (const auto& s : steps)
    {
        heard.selected.clear();
        model.selectRow (s.row, s.force);
        EXPECT_EQ (model.getSelectedPreset(), s.selected) << s.row << " " << s.force;
        EXPECT_EQ (heard.selected.size(), s.told ? 1u : 0u) << s.row << " " << s.force;
    }

    heard.selected.clear();
    // Called directly, as a list box would do after its selection changed. Nothing is selected
    // after the steps, so row 0 is a real change.
    model.selectedRowsChanged (0);
    EXPECT_EQ (heard.selected, (std::vector<MappingPreset*> { &trigger })) << "the list box's selection goes to the model";
}

TEST_F (PresetListModelTest, RowsAndIdsAnswerForTheOfferedPresetsOnly)
{
    // The third preset is offered twice, in rows 0 and 3, so the valid rows are 0 to 3 and row 4
    // is the first past the end. Rows outside give a default-constructed id.
    model.setPresetIds (idsOf ({ &holder, &trigger, &toggler, &holder }));
    EXPECT_EQ (model.indexOfId (holder.getId()), 0) << "the first row with the id";
    EXPECT_EQ (model.indexOfId (lower.getId()), -1);
    EXPECT_EQ (model.getIdAt (2), toggler.getId());
    EXPECT_EQ (model.getIdAt (4), trelm::Id());
    EXPECT_EQ (model.getIdAt (-1), trelm::Id());

    model.setSelectedPreset (&toggler);
    EXPECT_EQ (model.getSelectedRow(), 2);
    // The model accepts a preset it does not offer as its selection, so having a selected preset
    // does not guarantee a row.
    model.setSelectedPreset (&lower);
    EXPECT_EQ (model.getSelectedRow(), -1) << "a preset that is not offered has no row";
    model.setSelectedPreset (nullptr);
    EXPECT_EQ (model.getSelectedRow(), -1);

    EXPECT_EQ (model.findPresetByName ("Holder"), &holder);
    EXPECT_EQ (model.findPresetByName ("holder"), nullptr) << "names are compared case by case, and lower-case holder is not offered";
    EXPECT_EQ (model.findPresetByName ("HOLDER"), nullptr);
    EXPECT_EQ (model.findPresetByName ("Scratch"), nullptr);
}

/** Paints one row into an image and reports what it holds. */
struct PaintedRow
{
    // The image starts fully transparent, so any opaque pixel found later was painted by the
    // model. The graphics context ends with the constructor, before a pixel is read.
    PaintedRow (mapping::PresetListModel& model, int row, bool selected) : image (juce::Image::ARGB, 120, 24, true)
    {
        juce::Graphics g (image);
        g.setFont (18.0f);
        model.paintListBoxItem (row, g, image.getWidth(), image.getHeight(), selected);
    }

    juce::Colour corner() const { return image.getPixelAt (1, 1); }

    /** Whether some pixel is close to the colour (the text, drawn smoothed). */
    bool hasPixelNear (juce::Colour colour) const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // The channels are promoted to int before the subtraction, so a negative
                // difference is handled properly. A tolerance of 40 admits smoothed text but not
                // the background: orange has no blue, which is 255 away from white.
                if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40
                    && std::abs (p.getBlue() - colour.getBlue()) < 40 && p.getAlpha() == 255)
                    return true;
            }
        return false;
    }

    bool isBlank() const
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;
        return true;
    }

    juce::Image image;
};

TEST_F (PresetListModelTest, ASelectedRowIsWhiteOnOrangeAndAnotherBlackOnWhite)
{
    model.setPresetIds (idsOf ({ &trigger, &toggler }));

    const PaintedRow selected (model, 0, true);
    EXPECT_EQ (selected.corner(), juce::Colours::orange);
    EXPECT_TRUE (selected.hasPixelNear (juce::Colours::white)) << "the name";

    const PaintedRow other (model, 1, false);
    EXPECT_EQ (other.corner(), juce::Colours::white);
    EXPECT_TRUE (other.hasPixelNear (juce::Colours::black)) << "the name";
}

// Covers a row past the end, a negative row, and a row that exists but whose id has no preset
// behind it.
TEST_F (PresetListModelTest, ARowPastTheListOrOfAnUnknownIdIsNotPainted)
{
    model.setPresetIds ({ trigger.getId(), trelm::Id (99) });
    EXPECT_TRUE (PaintedRow (model, 2, false).isBlank());
    EXPECT_TRUE (PaintedRow (model, -1, true).isBlank());
    EXPECT_TRUE (PaintedRow (model, 1, true).isBlank()) << "the adaptor does not know id 99";
}

TEST_F (PresetListModelTest, ASelectionAskedForOnAnotherThreadIsMadeOnTheMessageThread)
{
    model.setPresetIds (idsOf ({ &trigger, &toggler, &holder }));
    heard.selected.clear();
    heard.selectedOnMessageThread.clear();

    std::thread other ([this] {
        model.selectRow (2, false);
        model.setSelectedPreset (&toggler);
    });
    // The join comes before the checks, so the record is not read while the other thread runs. The
    // message loop has not run yet either, and the selection is still the first preset.
    other.join();
    EXPECT_TRUE (heard.selected.empty()) << "nobody is told on the asking thread";
    EXPECT_EQ (model.getSelectedPreset(), &trigger);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! heard.selected.empty(); }));
    // Delivers whatever is left in the queue, so that a second notification, for the earlier
    // request of row 2, would show up in the record.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (heard.selected, (std::vector<MappingPreset*> { &toggler })) << "the latest request wins";
    EXPECT_EQ (heard.selectedOnMessageThread, (std::vector<bool> { true }));
    EXPECT_EQ (model.getSelectedPreset(), &toggler);
}
} // namespace preset_list_model_tests
