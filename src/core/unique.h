// The one owner of a handle: each handle is released in exactly one place,
// so "closed on every way out" holds by construction. `Traits` names the
// handle type, its invalid value and its release; each platform layer has
// one alias per kind of handle.
#pragma once

#include <utility>

template <typename Traits>
class Unique {
public:
    using Handle = typename Traits::Handle;

    Unique() = default;
    explicit Unique(Handle h) : handle_(h) {}
    Unique(Unique&& other) noexcept : handle_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    Handle get() const { return handle_; }
    // For an API that hands a new handle back through an out-parameter:
    // releases the held one first.
    Handle* put() {
        reset();
        return &handle_;
    }
    explicit operator bool() const { return handle_ != Traits::invalid(); }
    Handle release() { return std::exchange(handle_, Traits::invalid()); }
    void reset(Handle h = Traits::invalid()) {
        if (handle_ != Traits::invalid()) Traits::close(handle_);
        handle_ = h;
    }

private:
    Handle handle_ = Traits::invalid();
};

// Runs a clean-up at the end of its scope unless dismissed first: for what
// a failed step must undo that is not the release of a handle (an
// unfinished file to remove).
template <typename CleanUp>
class ScopeGuard {
public:
    explicit ScopeGuard(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;
    ~ScopeGuard() {
        if (armed_) cleanUp_();
    }

    // The step succeeded: nothing is undone.
    void dismiss() { armed_ = false; }

private:
    CleanUp cleanUp_;
    bool armed_ = true;
};
