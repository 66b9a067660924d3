// A switchable simulator state that several clients may want at once: each
// session holds its own wish, and the state is on while at least one session
// holds it on. Each state (the Tag) has its own pair of library-wide counts.
#pragma once

#include <cstdint>

namespace velalink {

template <typename Tag>
class SystemStateToggle {
public:
    enum Mode : uint32_t { kNone = 0, kOn = 1, kOff = 2 };

    virtual ~SystemStateToggle() = default;
    virtual void SetState(bool value) = 0;  // applies the state to the simulator
    virtual bool GetState() = 0;            // reads it

    void Set(bool value) {
        if (value) {
            if (mode_ == kOn) return;
            if (mode_ == kOff) --off_count_;
            mode_ = kOn;
            ++on_count_;
            if (!GetState()) SetState(true);
        } else {
            if (mode_ == kOff) return;
            if (mode_ == kOn) --on_count_;
            mode_ = kOff;
            ++off_count_;
            Apply();
        }
    }
    void Apply() {
        if (on_count_ > 0 && !GetState())
            SetState(true);
        else if (on_count_ == 0 && GetState())
            SetState(false);
    }
    // Drops this session's hold (the derived destructor calls it while GetState still works).
    void Release() {
        if (mode_ == kNone) return;
        if (mode_ == kOn) --on_count_;
        if (mode_ == kOff) --off_count_;
        mode_ = kNone;
        Apply();
    }
    // A new toggle has no hold: a state found on is switched off, unless another session holds it on.
    void Create() {
        if (on_count_ == 0 && GetState()) SetState(false);
    }

    Mode mode() const { return mode_; }
    static uint32_t on_count() { return on_count_; }
    static uint32_t off_count() { return off_count_; }

private:
    Mode mode_ = kNone;
    static inline uint32_t on_count_ = 0;
    static inline uint32_t off_count_ = 0;
};

struct Atc {};
struct DialogMode {};

class AtcStateToggle : public SystemStateToggle<Atc> {
public:
    AtcStateToggle() { Create(); }
    ~AtcStateToggle() override { Release(); }
    void SetState(bool) override {}
    bool GetState() override { return false; }
};

class DialogModeStateToggle : public SystemStateToggle<DialogMode> {
public:
    DialogModeStateToggle() { Create(); }
    ~DialogModeStateToggle() override { Release(); }
    void SetState(bool value) override;  // the main window's modal mode
    bool GetState() override;
};

}  // namespace velalink
