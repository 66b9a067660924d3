// Objects fastened to others (attachments.cxx): an attached object is kept at an
// offset from its parent, turned with the parent's heading, until it is released
// or either object is gone.
#pragma once

#include "modules/aircraft.h"
#include "modules/sim_objects.h"

namespace standin::attachments {

// The child follows the parent from now on, at the parent's offset less the child's (feet: x right, y up,
// z forward of the parent); a child follows one parent. False for the object itself or one the parent follows.
bool attach(OBJID parent, OBJID child, const SIM_VECTOR& parent_offset, const SIM_VECTOR& child_offset);
// False when the child was not attached to that parent.
bool release(OBJID parent, OBJID child);

}  // namespace standin::attachments
