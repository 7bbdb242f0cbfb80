#include "control/controllers/ControllerMapping.h"

namespace control
{
ControllerMapping::ControllerMapping (int mappingKind) : kind (mappingKind)
{
}

ControllerMapping::~ControllerMapping() = default;

int ControllerMapping::getKind() const
{
    return kind;
}
} // namespace control
