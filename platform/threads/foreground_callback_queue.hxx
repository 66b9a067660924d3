// The foreground callback queue's enabled flag, set and cleared with the chains.
#pragma once

namespace platform {

void foreground_callback_queue_enable(bool enabled);

}  // namespace platform
