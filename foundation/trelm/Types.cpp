/*
 * Links each built-in type to a name and a numeric id and answers lookups in either direction. The
 * constructor fills the tables from one list, and callers of instance() then get a const view of
 * them. Lookups that start from a name or id first find the type pointer and go on from there. An
 * unknown key gives a null pointer, the null id or an empty string.
 */
#include "foundation/trelm/Types.h"

#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/UnitTypes.h"
#include "foundation/trelm/StringTypes.h"

namespace trelm
{
Types::Types() : store (std::make_unique<Store>())
{
    // Position in this list fixes the id: "void" gets 0, "bool" 1, "uint8" 2, and "LimitedText",
    // the last, 30. An entry put in the middle would shift the id of each one after it, so only
    // adding at the end keeps the existing ids.
    const std::pair<const Type*, const char*> builtins[] = {
        { &UndefinedType::instance(), "void" },   { &BoolType::instance(), "bool" },
        { &Uint8Type::instance(), "uint8" },      { &Uint16Type::instance(), "uint16" },
        { &Uint32Type::instance(), "uint32" },    { &Uint64Type::instance(), "uint64" },
        { &Int8Type::instance(), "int8" },        { &Int16Type::instance(), "int16" },
        { &Int32Type::instance(), "int32" },      { &Int64Type::instance(), "int64" },
        { &FloatType::instance(), "float" },      { &DoubleType::instance(), "double" },
        { &IndexType::instance(), "Index" },      { &IdType::instance(), "Id" },
        { &StringType::instance(), "String" },    { &FileType::instance(), "File" },
        { &InputStreamType::instance(), "InputStream" },
        { &RelativeTimeType::instance(), "RelativeTime" },
        { &RelativeTimeMsecType::instance(), "RelativeTimeMsec" },
        { &DateType::instance(), "Date" },
        { &TimeType::instance(), "Time" },
        { &TimeSecsType::instance(), "TimeSecs" },
        { &SampleRateType::instance(), "SampleRate" },
        { &BytesType::instance(), "Bytes" },
        { &PrettyBoolType::instance(), "PrettyBool" },
        { &CaseInsensitiveStringType::instance(), "CaseInsensitiveString" },
        { &LimitedInsensitiveStringType::instance(), "LimitedInsensitiveString" },
        // The capital S is the stored spelling; the class is spelt Whitespace.
        { &WhitespaceInsensitiveStringType::instance(), "WhiteSpaceInsensitiveString" },
        { &AtomicStringType::instance(), "AtomicString" },
        { &TextType::instance(), "Text" },
        { &LimitedTextType::instance(), "LimitedText" },
    };

    uint64_t id = 0;
    for (const auto& [type, name] : builtins)
        registerType (type, name, Id (id++));
}

Types::~Types() = default;

// One registry for the whole process, so whoever asks finds it already filled.
const Types& Types::instance()
{
    // Built on the first call; other threads calling at that moment wait until the constructor has
    // finished.
    static const Types registry;
    return registry;
}

void Types::registerType (const Type* type, const juce::String& name, Id id)
{
    // The list grows on each call, while the maps overwrite an existing key. Each type, name and
    // id should therefore come in once: a repeated type would be counted twice, and its earlier
    // name and id would still lead to it.
    store->types.push_back (type);
    store->namesByType[type] = name;
    store->typesByName[name] = type;
    store->idsByType[type] = id;
    store->typesById[id] = type;
}

Index Types::getNumTypes() const
{
    return Index (static_cast<int64_t> (store->types.size()));
}

const Type* Types::getTypeAt (Index index) const
{
    // The range is checked on the signed value before the cast, since -1 would turn into a huge
    // size_t. With the 31 built-ins the valid indexes are 0 to 30, and each equals the type's id.
    if (index.getValue() < 0 || index.getValue() >= static_cast<int64_t> (store->types.size()))
        return nullptr;
    return store->types[static_cast<size_t> (index.getValue())];
}

const Type* Types::findTypeById (Id id) const
{
    auto found = store->typesById.find (id);
    return found != store->typesById.end() ? found->second : nullptr;
}

const Type* Types::findTypeByName (const juce::String& name) const
{
    auto found = store->typesByName.find (name);
    return found != store->typesByName.end() ? found->second : nullptr;
}

Id Types::getIdOf (const Type* type) const
{
    auto found = store->idsByType.find (type);
    return found != store->idsByType.end() ? found->second : Id::null;
}

Id Types::getIdOfName (const juce::String& name) const
{
    // An unknown name passes a null type on, which is just a key that is not found, so the result
    // is the null id.
    return getIdOf (findTypeByName (name));
}

juce::String Types::getNameOf (const Type* type) const
{
    auto found = store->namesByType.find (type);
    return found != store->namesByType.end() ? found->second : juce::String();
}

juce::String Types::getNameOfId (Id id) const
{
    // Works the same way: an unknown id ends as an empty string.
    return getNameOf (findTypeById (id));
}
} // namespace trelm
