/*
 * Checks the registry that links types with names, ids and positions, in both directions. Two
 * tests read the shared Types::instance(), while the one that registers works on its own Types
 * object, so the shared table stays as other tests expect it.
 */
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/Types.h"
#include "foundation/trelm/tests/TestTypes.h"

#include <gtest/gtest.h>

using namespace trelm;

TEST (Types, BuiltinTypesAreRegisteredUnderTheirNamesAndIds)
{
    struct Case
    {
        const Type* type;
        const char* name;
        uint64_t id;
    };
    const Case cases[] = {
        { &UndefinedType::instance(), "void", 0 },  { &BoolType::instance(), "bool", 1 },
        { &Uint8Type::instance(), "uint8", 2 },     { &Uint64Type::instance(), "uint64", 5 },
        { &Int8Type::instance(), "int8", 6 },       { &Int64Type::instance(), "int64", 9 },
        { &DoubleType::instance(), "double", 11 },  { &IndexType::instance(), "Index", 12 },
        { &IdType::instance(), "Id", 13 },          { &StringType::instance(), "String", 14 },
        { &FileType::instance(), "File", 15 },      { &InputStreamType::instance(), "InputStream", 16 },
    };
    const auto& types = Types::instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (juce::String (c.name), types.getNameOf (c.type));
        EXPECT_EQ (c.type, types.findTypeByName (c.name));
        EXPECT_EQ (Id (c.id), types.getIdOf (c.type));
        EXPECT_EQ (c.type, types.findTypeById (Id (c.id)));
        // The id doubles as the position: uint64 has id 5 and is entry 5. Registering the built-in
        // types in another order would break this.
        EXPECT_EQ (c.type, types.getTypeAt (Index (static_cast<int64_t> (c.id))));
        EXPECT_EQ (juce::String (c.name), types.getNameOfId (Id (c.id)));
        EXPECT_EQ (Id (c.id), types.getIdOfName (c.name));
    }
    EXPECT_EQ (&Types::instance(), &types);
}

TEST (Types, LookupsOfUnknownTypesGiveNullEmptyOrZero)
{
    const auto& types = Types::instance();
    // Names are matched with case: "double" and "String" are registered, these two spellings are
    // not.
    EXPECT_EQ (nullptr, types.findTypeByName ("Double"));
    EXPECT_EQ (nullptr, types.findTypeByName ("string"));
    // The two nearest positions out of range: one before the first entry and, as positions start
    // at 0, the count itself.
    EXPECT_EQ (nullptr, types.getTypeAt (Index (-1)));
    EXPECT_EQ (nullptr, types.getTypeAt (types.getNumTypes()));
    EXPECT_EQ (nullptr, types.findTypeById (Id (1000)));

    // It holds int32 payloads like Int32Type but is a separate object, and lookups go by the
    // type's address.
    const Type* unregistered = &trelm::testing::TestInt32Type::instance();
    EXPECT_EQ (Id::null, types.getIdOf (unregistered));
    EXPECT_EQ (Id::null, types.getIdOf (nullptr));
    EXPECT_TRUE (types.getNameOf (unregistered).isEmpty());
    EXPECT_TRUE (types.getNameOf (nullptr).isEmpty());
}

TEST (Types, RegisteringAgainAddsAnEntryAndReplacesTheMappings)
{
    Types types;
    const auto count = types.getNumTypes();
    // The type's own name and id are overwritten, but the old name is not removed, so both "bool"
    // and "boolean" lead to it.
    types.registerType (&BoolType::instance(), "boolean", Id (40));

    EXPECT_EQ (count.getValue() + 1, types.getNumTypes().getValue());
    EXPECT_EQ (juce::String ("boolean"), types.getNameOf (&BoolType::instance()));
    EXPECT_EQ (&BoolType::instance(), types.findTypeByName ("bool"));
    EXPECT_EQ (Id (40), types.getIdOf (&BoolType::instance()));
    // The count taken before registering is the position of the new entry: n entries fill 0 to n -
    // 1, and the next goes to n.
    EXPECT_EQ (&BoolType::instance(), types.getTypeAt (count));
    EXPECT_EQ (juce::String ("bool"), Types::instance().getNameOf (&BoolType::instance()));
}
