#include "foundation/trelm/BuiltinTypes.h"

#include <juce_core/juce_core.h>

namespace trelm
{
const UndefinedType& UndefinedType::instance()
{
    static const UndefinedType type;
    return type;
}

void UndefinedType::copyPayload (const ValuePayload&, ValuePayload& destination) const
{
    destination.clear();
}

void UndefinedType::destroyPayload (ValuePayload& payload) const
{
    payload.clear();
}

bool UndefinedType::isPrettyPrintable (const ValuePayload&) const { return true; }
juce::String UndefinedType::prettyPrint (const ValuePayload&) const { return "?"; }
bool UndefinedType::isSerializable (const ValuePayload&) const { return true; }
juce::String UndefinedType::toText (const ValuePayload&) const { return "?"; }
bool UndefinedType::parse (ValuePayload&, TokenStream&) const { return false; }

#define TRELM_TYPE_INSTANCE(Class)          \
    const Class& Class::instance()          \
    {                                       \
        static const Class type;            \
        return type;                        \
    }

TRELM_TYPE_INSTANCE (BoolType)
TRELM_TYPE_INSTANCE (Int8Type)
TRELM_TYPE_INSTANCE (Uint8Type)
TRELM_TYPE_INSTANCE (Int16Type)
TRELM_TYPE_INSTANCE (Uint16Type)
TRELM_TYPE_INSTANCE (Int32Type)
TRELM_TYPE_INSTANCE (Uint32Type)
TRELM_TYPE_INSTANCE (Int64Type)
TRELM_TYPE_INSTANCE (Uint64Type)
TRELM_TYPE_INSTANCE (FloatType)
TRELM_TYPE_INSTANCE (DoubleType)
TRELM_TYPE_INSTANCE (IdType)
TRELM_TYPE_INSTANCE (IndexType)

#undef TRELM_TYPE_INSTANCE
} // namespace trelm
