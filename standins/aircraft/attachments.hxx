// Objects fastened to others (attachments.cxx): an attached object is kept where
// its attachment puts it on its parent, turned as the parent is and by the
// attachment's rotations, until it is released or either object is gone.
#pragma once

#include "modules/aircraft.h"
#include "modules/sim_objects.h"

namespace standin::attachments {

// The child follows the parent from now on: the point at child_offset on the child (feet: x right, y up,
// z forward) is held at parent_offset on the parent; the child is turned by parent_rotation on the parent
// and back by its own child_rotation. Rotations arrive as the simulation takes them: pitch, heading, bank
// (degrees). A child follows one parent. False for the object itself or one the parent follows.
bool attach(OBJID parent, OBJID child, const SIM_VECTOR& parent_offset, const SIM_VECTOR& parent_rotation,
            const SIM_VECTOR& child_offset, const SIM_VECTOR& child_rotation);
// False when the child was not attached to that parent.
bool release(OBJID parent, OBJID child);

// A created object placed (degrees, feet) with its attitude (pitch, bank, heading in radians), by objects.cxx;
// false when there is no such object.
bool place_created(OBJID id, double latitude, double longitude, double feet, const double attitude[3]);

}  // namespace standin::attachments
