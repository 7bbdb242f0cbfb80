/*
 * Checks the factory that builds two-axis macros over the built-in effects, the macros themselves
 * and the compiled-in tweak sheets that load into them. A fixture lets the factory fill two preset
 * lists and hands out macros by kind number. The tests then address tweaks by position or by name,
 * so they pin down the order and number of a macro's tweaks, on which the sheets rely. The last
 * test walks the embedded resources and loads each effect sheet into a macro over its matching
 * effect.
 */
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/BuiltInPresets.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/QuelbraneMiniFxFactory.h"
#include "effects/fx/TimeTweaks.h"
#include "effects/fx/TweakSheetModel.h"
#include "effects/fx/TweakSheets.h"

#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <array>

namespace fx::mini_fx_factory_test
{
namespace
{
using quelbrane_engine::QuelbraneMiniFxFactory;

// Kept in ascending order, because the lists' kinds are compared with it element by element.
const std::vector<std::int32_t> factoryKinds { 0, 1, 2, 3, 4, 5, 7, 8, 13 };

// The factory gets a pointer to the lists, so they are declared before it: they exist when it is
// constructed and outlive it on destruction.
struct FactoryFixture
{
    std::array<PresetList, 2> lists;
    QuelbraneMiniFxFactory factory { lists.data() };

    // The reference is empty for a kind the factory doesn't make, so callers with an unchecked
    // kind must test it first.
    core::Ref<MultiMacroFx<2>> make (std::int32_t kind) { return core::Ref<MultiMacroFx<2>> (factory.createEffect (kind)); }
};

// Reads value j of a tweak found by name. An unknown name fails the test and gives -1, so the
// negative index is not used for a lookup.
double tweakValue (Tweakable& t, const char* name, int j = 0)
{
    const auto i = t.findTweak (name);
    EXPECT_GE (i, 0) << name;
    return i < 0 ? -1.0 : t.getTweak (i).getDouble (j);
}

// Counts the records a sheet of this object would hold. A tweak with two values takes two of them,
// so the number is larger than the tweak count.
std::size_t filledRecords (Tweakable& t)
{
    TweakSheetModel model;
    model.fillFrom (t);
    return model.getNumRecords();
}

/** A macro over the effect a compiled-in sheet was written for. */
core::Ref<MultiMacroFx<2>> macroForSheet (QuelbraneMiniFxFactory& factory, const juce::String& sheet)
{
    struct Stem
    {
        const char* prefix;
        std::int32_t kind;
    };
    // Matching is by the start of the file name and the first hit wins, so a new prefix that
    // begins like an existing one has to come before it. "infinite-delay" needs its own entry
    // since it doesn't start with "delay".
    static const Stem stems[] {
        { "low-pass", 0 }, { "hi-pass", 1 }, { "high-pass", 1 }, { "delay", 2 }, { "infinite-delay", 2 },
        { "low-phaser", 3 }, { "phaser", 3 }, { "flang", 4 }, { "jet-up", 4 }, { "metalizer", 4 },
        { "basic-slicer", 5 }, { "fast-gate", 5 }, { "slicer", 5 }, { "chopper", 5 }, { "crush", 7 },
        { "bit-crusher", 7 }, { "bliss", 8 }, { "noise", 8 }, { "big-bright-hall", 13 }, { "freezer", 13 },
        { "reactor", 13 }, { "reverb", 13 },
    };
    const auto stem = sheet.fromLastOccurrenceOf ("/", false, false);
    // The factory has no kind for this effect or for the loop roll below, so their macros are
    // built directly.
    if (stem.startsWith ("column-filter"))
        return new MultiMacroFx<2> (new BiFilterFx (std::make_unique<audio::BiFilterUnit>()));
    if (stem.startsWith ("brake") || stem.startsWith ("backspin") || stem.startsWith ("roll") || stem.startsWith ("loop-roll"))
        return new MultiMacroFx<2> (new LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    for (const auto& s : stems)
        if (stem.startsWith (s.prefix))
            return core::Ref<MultiMacroFx<2>> (factory.createEffect (s.kind));
    // An unknown sheet name gives an empty reference, which the caller asserts on, so a new sheet
    // can't be skipped unnoticed.
    return {};
}
} // namespace

TEST (QuelbraneMiniFxFactory, FillsBothPresetListsWithTheSameKinds)
{
    FactoryFixture f;
    for (auto& list : f.lists)
    {
        std::vector<std::int32_t> kinds;
        list.getKinds (kinds);
        EXPECT_EQ (kinds, factoryKinds);
        EXPECT_EQ (list.getPresetCount (4), 3);
        EXPECT_EQ (list.getPresetCount (6), 0);
        EXPECT_EQ (list.getPreset (13, 1).name, "Freezer");
        EXPECT_EQ (list.getPreset (2, 1).name, "Infinite Delay");
        EXPECT_EQ (list.getExtraPresetCount (2), 0);
    }
    // Both lists point at the same preset bytes. They differ in the slot value, which is 1 for the
    // first list and 2 for the second.
    EXPECT_EQ (f.lists[0].getPreset (13, 1).data, f.lists[1].getPreset (13, 1).data);
    EXPECT_EQ (f.lists[0].getPreset (0, 0).slotValue, 1);
    EXPECT_EQ (f.lists[1].getPreset (0, 0).slotValue, 2);
    EXPECT_EQ (f.factory.getPresetList (0), &f.lists[0]);
    // Only indices 0 and 1 have a list; index 2 gives null.
    EXPECT_EQ (f.factory.getPresetList (2), nullptr);
}

TEST (QuelbraneMiniFxFactory, MakesAMacroOverEachKindAndNothingForOthers)
{
    FactoryFixture f;
    const std::map<std::int32_t, juce::String> names {
        { 0, "MacroLowPass" }, { 1, "MacroHighPass" }, { 2, "MacroDelay" }, { 3, "MacroPhaser" }, { 4, "MacroFlanger" },
        { 5, "MacroTremolo" }, { 7, "MacroBitCrusher" }, { 8, "MacroNoise" }, { 13, "MacroReverb" },
    };
    for (auto kind : factoryKinds)
    {
        auto macro = f.make (kind);
        ASSERT_TRUE (macro) << kind;
        EXPECT_EQ (macro->getName(), names.at (kind));
    }
    EXPECT_EQ (f.make (0)->getTailLength(), 50);
    // The numbers include one below the range, one above it and gaps within it.
    for (auto kind : { -1, 6, 9, 12, 14 })
        EXPECT_EQ (f.factory.createEffect (kind), nullptr) << kind;
}

TEST (MultiMacroFx, ListsItsTweaksInSheetOrderAndCountsByTheFormula)
{
    FactoryFixture f;
    for (auto kind : factoryKinds)
    {
        auto macro = f.make (kind);
        auto& inner = macro->getInnerFx();
        const int p = inner.getNumParameters();
        // The tweaks beyond the plain parameters, which an effect with time tweaks has.
        const int t = inner.getNumTweaks() - p;
        EXPECT_EQ (macro->getTweakDescriptor (0).name, "Power");
        EXPECT_EQ (macro->getTweakDescriptor (1).name, "Amount");
        const auto first = inner.getTweakDescriptor (0).name;
        const char* const curve[] { "Amount", "Active", "Invert", "Min", "Max", "Begin", "End", "Curvature", "Asymmetry", "CurveOrigin" };
        // Each inner tweak has a group of ten modulator tweaks, named after it. The groups start
        // right after Power and Amount.
        for (int c = 0; c < 10; ++c)
            EXPECT_EQ (macro->getTweakDescriptor (2 + c).name, first + curve[c]) << kind;
        // The inner effect's own p + t tweaks follow the modulator groups, and the leveller's two
        // groups of ten come last. With p = 3 and t = 1 the total is 2 + 40 + 4 + 20 = 66.
        EXPECT_EQ (macro->getTweakDescriptor (2 + 10 * (p + t)).name, first);
        EXPECT_EQ (macro->getTweakDescriptor (2 + 10 * (p + t) + p + t).name, "Input gainAmount");
        EXPECT_EQ (macro->getNumTweaks(), 2 + 10 * (p + t) + p + t + 20);
        // Power takes one record and Amount two. Each modulator tweak has a value per axis, so a
        // group takes 20 records and the leveller's two groups 40. The inner effect adds p records
        // and none for the t others. With p = 3 and t = 1 that makes 3 + 80 + 3 + 40 = 126.
        EXPECT_EQ (filledRecords (*macro), static_cast<std::size_t> (3 + 20 * (p + t) + p + 40)) << kind;
    }
}

TEST (MultiMacroFx, NewMacroIsOnAtTheCentreWithTheInnerValuesUntouched)
{
    FactoryFixture f;
    for (auto kind : factoryKinds)
    {
        auto macro = f.make (kind);
        // An inner effect made without a macro supplies the reference values, so the comparison
        // needs no table of defaults.
        auto fresh = f.factory.createInnerEffect (kind);
        EXPECT_EQ (tweakValue (*macro, "Power"), 1.0);
        EXPECT_EQ (tweakValue (*macro, "Amount", 0), 0.5);
        EXPECT_EQ (tweakValue (*macro, "Amount", 1), 0.5);
        auto& inner = macro->getInnerFx();
        for (int i = 0; i < inner.getNumParameters(); ++i)
            EXPECT_EQ (inner.getTweak (i).getDouble(), fresh->getTweak (i).getDouble()) << kind << " " << i;

        // Moving the axes changes nothing inside either, since no modulator of a new macro has
        // been made active yet.
        macro->setTweak (MultiMacroFx<2>::amountTweak, MultiTweak<2> (0.3, 0.9));
        EXPECT_EQ (tweakValue (*macro, "Amount", 1), 0.9);
        for (int i = 0; i < inner.getNumParameters(); ++i)
            EXPECT_EQ (inner.getTweak (i).getDouble(), fresh->getTweak (i).getDouble()) << kind << " " << i;
    }
}

TEST (MultiMacroFx, LowPassPresetDrivesTheFilterFromX)
{
    FactoryFixture f;
    auto macro = f.make (0);
    const auto& preset = f.lists[0].getPreset (0, 0);
    ASSERT_TRUE (f.factory.loadPreset (*macro, preset.data, preset.size));
    EXPECT_EQ (tweakValue (*macro, "Freq"), 1.0);
    EXPECT_NEAR (tweakValue (*macro, "Rez"), 0.4262, 1e-6);

    // The loaded sheet makes the modulators active, so moving X to its end now drives the filter:
    // Freq falls from 1.0 to about 0.015.
    macro->setTweak (MultiMacroFx<2>::amountTweak, MultiTweak<2> (1.0, 0.0));
    EXPECT_NEAR (tweakValue (*macro, "Freq"), 0.01493, 1e-6);
    EXPECT_NEAR (tweakValue (*macro, "Wet/Dry mix"), 1.0, 1e-6);

    // A refused sheet leaves the macro as it was.
    std::vector<std::uint8_t> damaged (static_cast<const std::uint8_t*> (preset.data),
                                       static_cast<const std::uint8_t*> (preset.data) + preset.size);
    // The change is made in a copy because the preset bytes are shared by both lists. One altered
    // byte is enough for the loader to refuse the sheet.
    damaged[100] ^= 0xFF;
    EXPECT_FALSE (f.factory.loadPreset (*macro, damaged.data(), damaged.size()));
    EXPECT_NEAR (tweakValue (*macro, "Freq"), 0.01493, 1e-6);
}

TEST (MultiMacroFx, PowerRequestsStartOrStopAndTakesTheAlternatePeriod)
{
    FactoryFixture f;
    auto macro = f.make (2);
    auto& inner = macro->getInnerFx();
    ASSERT_TRUE (inner.hasTimeTweaks());
    macro->prepare ({ 44100.0, 64 });
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    audio::BlockHolder holder { &block };

    // Stored under the flag true and read back under false, the 375 shows that switching Power on
    // carries the alternate period over.
    inner.setBeatPeriod (375.0, true);
    macro->setTweak (MultiMacroFx<2>::powerTweak, MultiTweak<1> (1.0));
    EXPECT_EQ (inner.getBeatPeriod (false), 375.0);
    // Setting the tweak only files a request. The state changes when a block is processed, and the
    // leveller's state follows in the same block.
    EXPECT_EQ (macro->getPowerState(), Fx::powerStopped);
    macro->process (holder);
    EXPECT_EQ (macro->getPowerState(), Fx::powerRunning);
    EXPECT_EQ (macro->getLeveller().getPowerState(), Fx::powerRunning);

    // A value of 0.5 is kept as written but counts as off, just like 0.0.
    for (double off : { 0.5, 0.0 })
    {
        macro->setTweak (MultiMacroFx<2>::powerTweak, MultiTweak<1> (off));
        EXPECT_EQ (tweakValue (*macro, "Power"), off);
        macro->process (holder);
        EXPECT_EQ (macro->getPowerState(), Fx::powerStopped) << off;
        EXPECT_EQ (macro->getLeveller().getPowerState(), Fx::powerStopped) << off;
        macro->setTweak (MultiMacroFx<2>::powerTweak, MultiTweak<1> (1.0));
        macro->process (holder);
        EXPECT_EQ (macro->getPowerState(), Fx::powerRunning);
    }
    macro->release();
}

TEST (BuiltInSheets, EveryCompiledInSheetLoadsIntoItsEffect)
{
    FactoryFixture f;
    // Sheets whose record count fits neither layout for today's effect, as they were authored
    // (four delay sheets were written before the delay had its band-pass settings).
    const std::map<juce::String, std::size_t> oddCounts {
        { "fx/library/delay-1.fts", 249 }, { "fx/library/delay-2.fts", 249 }, { "fx/library/delay-3.fts", 249 },
        { "fx/library/delay-4.fts", 249 },
        { "fx/presets/delay-0.fts", 297 }, { "fx/presets/delay-1.fts", 297 }, { "fx/presets/basic-slicer-0.fts", 187 },
        { "fx/library/slicer-3.fts", 210 }, { "fx/presets/chopper-0.fts", 415 }, { "fx/presets/chopper-1.fts", 415 },
        { "fx/library/chopper-1.fts", 415 }, { "fx/library/column-filter-3.fts", 191 }, { "fx/library/column-filter-4.fts", 191 },
    };
    int loaded = 0;
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        const juce::String name (std::string (resources::getName (i)));
        if (! name.startsWith ("fx/") || ! name.endsWith (".fts"))
            continue;
        const auto sheet = resources::get (name.toStdString());
        auto macro = macroForSheet (f.factory, name);
        ASSERT_TRUE (macro) << name;

        // The sheet is parsed twice, once into a model whose records can be counted and once into
        // the macro itself.
        TweakSheetModel model;
        ASSERT_TRUE (loadTweakSheetModel (sheet.data, sheet.size, model)) << name;
        EXPECT_TRUE (loadTweakSheet (sheet.data, sheet.size, *macro)) << name;
        ++loaded;

        auto& inner = macro->getInnerFx();
        const auto p = static_cast<std::size_t> (inner.getNumParameters());
        const auto t = static_cast<std::size_t> (inner.getNumTweaks()) - p;
        // Older sheets lack CurveOrigin and so have nine tweaks per group instead of ten: 18
        // records per inner tweak and 36 for the leveller. With p = 3 and t = 0 that is 96 records
        // against 106.
        bool withOrigin = false;
        for (const auto& record : model.getRecords())
            withOrigin = withOrigin || record.getName().endsWith ("CurveOrigin");
        const auto expected = withOrigin ? 3 + 20 * (p + t) + p + 40 : 3 + 18 * (p + t) + p + 36;
        if (const auto odd = oddCounts.find (name); odd != oddCounts.end())
        {
            EXPECT_EQ (model.getNumRecords(), odd->second) << name;
            // The listed sheets have been loaded and counted by now. They skip only the expected
            // count and the name lookup, as they may hold names that today's effect no longer has.
            continue;
        }
        EXPECT_EQ (model.getNumRecords(), expected) << name;
        for (const auto& record : model.getRecords())
            EXPECT_GE (macro->findTweak (record.getName()), 0) << name << ": " << record.getName();
    }
    // Guards the loop itself: if the name filter matched nothing, the checks above would pass
    // without running.
    EXPECT_EQ (loaded, 75);
}
} // namespace fx::mini_fx_factory_test
