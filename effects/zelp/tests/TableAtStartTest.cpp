// Audio code may run before the program's start-up picks a back end (a decoder in a static
// object, a tool, a test): the primitives table must work from the first instruction.

#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace
{
struct TableState
{
    int emptyEntries = 0;
    bool copied = false;
    std::int32_t mode = -2;
};

TableState inspectTable()
{
    TableState state;
    constexpr auto numEntries = sizeof (zelp::OperationTable) / sizeof (void (*)());
    static_assert (numEntries * sizeof (void (*)()) == sizeof (zelp::OperationTable));
    std::array<std::uintptr_t, numEntries> entries {};
    std::memcpy (entries.data(), &zelp::detail::operations, sizeof (zelp::OperationTable));
    for (auto entry : entries)
        state.emptyEntries += entry == 0 ? 1 : 0;
    if (state.emptyEntries == 0)
    {
        const float source[3] { 1.0f, 2.0f, 3.0f };
        float copy[3] {};
        zelp::copyFloats (copy, source, 3);
        state.copied = copy[2] == 3.0f;
    }
    state.mode = zelp::Backend::instance()->getMode();
    return state;
}

// Taken while statics are being initialised, before main and before any test runs.
const TableState atStaticInitialisation = inspectTable();
} // namespace

TEST (ZelpTable, WorksInThePlainModeBeforeTheBackendIsInitialised)
{
    EXPECT_EQ (atStaticInitialisation.emptyEntries, 0);
    EXPECT_TRUE (atStaticInitialisation.copied);
    EXPECT_EQ (atStaticInitialisation.mode, 0);
}
