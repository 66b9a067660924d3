// Keyed tables: library-internal part.
#pragma once

namespace platform {

// Frees the list of deletions waiting for enumerations to end (shut-down).
void table_pending_deletes_free();

}  // namespace platform
