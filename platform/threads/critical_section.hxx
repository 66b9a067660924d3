// Critical sections as the library uses them: spin count 100 unless asked
// otherwise, and a scoped guard.
#pragma once

#include <windows.h>

namespace platform {

class CriticalSection {
public:
    explicit CriticalSection(DWORD spin_count = 100) { InitializeCriticalSectionAndSpinCount(&cs_, spin_count); }
    ~CriticalSection() { DeleteCriticalSection(&cs_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() { EnterCriticalSection(&cs_); }
    void leave() { LeaveCriticalSection(&cs_); }
    CRITICAL_SECTION* native() { return &cs_; }

private:
    CRITICAL_SECTION cs_;
};

// Enters on construction, leaves on destruction.
class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CRITICAL_SECTION* cs) : cs_(cs) { EnterCriticalSection(cs_); }
    explicit CriticalSectionLock(CriticalSection& cs) : CriticalSectionLock(cs.native()) {}
    ~CriticalSectionLock() { LeaveCriticalSection(cs_); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CRITICAL_SECTION* cs_;
};

}  // namespace platform
