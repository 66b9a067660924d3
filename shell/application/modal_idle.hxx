// The child windows' move or size loop, during which the idle step goes on.
#pragma once

namespace shell {

// Set while a move or size loop that a child window started through the system
// command runs; clear when it ended.
void child_size_move_set(bool on);

}  // namespace shell
