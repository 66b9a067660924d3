// Control surface of the facilities stand-in, for tests. Its calls go to the
// shared log (standins/log/control.h) under "facilities".
#pragma once

#include "modules/facilities.h"

// The facilities of a kind that the list functions hand out (count records of
// the kind's layout, copied); false for an unknown kind.
MODULE_FUNCTION BOOL MODULE_CALL standin_facilities_set_list(int kind, const void* records, int count);
// The module adds facilities of a kind: every subscription of the kind is called
// with them, in subscription order. The number of callbacks made.
MODULE_FUNCTION int MODULE_CALL standin_facilities_add(int kind, const void* records, int count);
// Subscriptions currently held, of every kind.
MODULE_FUNCTION int MODULE_CALL standin_facilities_subscription_count(void);
// Forgets the lists and the subscriptions.
MODULE_FUNCTION void MODULE_CALL standin_facilities_reset(void);
