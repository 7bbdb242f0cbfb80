#include "StyleSheetsTestSupport.h"
#include "skin/core/DataSource.h"
#include "testing/XmlMutator.h"

#include <algorithm>

namespace sorvane_skin_readers_fuzz_test
{
using namespace style_sheets_test_support;
using quelbrane_testing::XmlMutator;

constexpr juce::int64 seed = 20261218;
constexpr int mutantsPerDocument = 300;

/** A source with user-made and built-in entries, one of them selected, as the registry
    stores it and the remote control sends it. */
std::string storedSource (bool useCData)
{
    DataSource source ("data://fuzz", 1, 3);
    for (int i = 0; i < 4; ++i)
    {
        juce::NamedValueSet entry;
        entry.set ("default", "Entry " + juce::String (i) + " <&>");
        entry.set ("userEditableEntryType", i % 2 == 0);
        source.addEntry (entry, false);
    }
    source.setSelected (2, true, false);
    return source.writeXml (false, useCData).toStdString();
}

// Damaged stored states either read as a whole document or leave the source as it was, and
// whatever reads is written back as a document that reads again. (Not always to the same
// entries: a value holding hundreds of thousands of '<' is written with as many references,
// past what the guarded reader takes from one attribute.)
TEST (SkinReadersFuzz, DamagedDataSourceStatesReadWholeOrChangeNothing)
{
    XmlMutator mutator (seed, core::GuardedXml::maxDepth);
    for (const auto& document : { storedSource (true), storedSource (false) })
    {
        for (int n = 0; n < mutantsPerDocument; ++n)
        {
            const auto mutant = mutator.mutate (document);
            DataSource target ("data://fuzz", 1, 3);
            juce::NamedValueSet kept;
            kept.set ("default", "kept");
            target.addEntry (kept, false);
            const auto before = target.writeXml (false, true);

            if (! target.readXml (juce::String (mutant)))
            {
                ASSERT_EQ (target.writeXml (false, true), before) << "a refused state changed the source:\n" << mutant;
                continue;
            }
            DataSource again ("data://fuzz", 1, 3);
            ASSERT_TRUE (again.readXml (target.writeXml (false, true))) << mutant;
            ASSERT_LE (again.getNumEntries(), target.getNumEntries()) << mutant;
        }
    }
}

const char* const sheet = R"(<root><head><style>
    <pad color="#ff0000" width="10" margin="4" border-radius="3"/>
    <wide inherit-from="pad" width="100%" font-height="12"/>
    <_note text="ignored"/>
</style><script>var x = 1;</script></head></root>)";

// A damaged sheet either reads or says why on the console, and the sound sheet read after it
// still defines its classes.
TEST (SkinReadersFuzz, DamagedStyleSheetsReadOrSayWhy)
{
    XmlMutator mutator (seed + 1, core::GuardedXml::maxDepth);
    for (int n = 0; n < mutantsPerDocument; ++n)
    {
        StyleSheetsFixture fixture;
        const auto mutant = mutator.mutate (sheet);
        if (! fixture.sheets.readStyleSheetText (juce::String (mutant), "fuzz.xml"))
        {
            ASSERT_FALSE (fixture.console.empty()) << "a refused sheet gave no reason:\n" << mutant;
        }

        ASSERT_TRUE (fixture.sheets.readStyleSheetText (sheet, "sound.xml")) << mutant;
        const auto* pad = fixture.sheets.getClassStyle ("pad");
        ASSERT_NE (pad, nullptr) << mutant;
        const auto properties = setProperties (*pad);
        ASSERT_NE (std::find (properties.begin(), properties.end(), "color=ffff0000"), properties.end()) << mutant;
    }
}
} // namespace sorvane_skin_readers_fuzz_test
