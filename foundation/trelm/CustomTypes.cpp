#include "foundation/trelm/CustomTypes.h"

namespace trelm
{
const StringType& StringType::instance()
{
    static const StringType type;
    return type;
}

const FileType& FileType::instance()
{
    static const FileType type;
    return type;
}

const InputStreamType& InputStreamType::instance()
{
    static const InputStreamType type;
    return type;
}

const CustomDataType& CustomDataType::instance()
{
    static const CustomDataType type;
    return type;
}

void CustomDataType::copyPayload (const ValuePayload& source, ValuePayload& destination) const
{
    destination.setInt32 (source.getInt32());
}

void CustomDataType::destroyPayload (ValuePayload&) const {}
} // namespace trelm
