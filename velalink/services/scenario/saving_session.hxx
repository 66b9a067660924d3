// The session a module's save serves (VelaLink_SavingSession): the modules
// bound the files they make for a client per session.
#pragma once

#include <cstdint>

namespace velalink::scenario {

// While it lives, saves are for the client; the user's own again after it.
class SavingSession {
public:
    explicit SavingSession(int32_t client_number);
    ~SavingSession();
    SavingSession(const SavingSession&) = delete;
    SavingSession& operator=(const SavingSession&) = delete;

private:
    int32_t before_;
};

}  // namespace velalink::scenario
