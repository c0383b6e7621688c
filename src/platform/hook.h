// Single-slot hooks: a higher library fills a slot of a lower one from a
// static initialiser (the main window's menus, a report window, a command's
// executor), so that the lower one never names the higher. Filling a slot
// twice is a programming error and stops the program at start-up; a test
// puts something else in a slot only for a scope (HookOverride), which
// restores what was there.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qv {

// Says what went wrong on standard error and aborts, in every build: a
// misconnected program must never start as if it were whole.
[[noreturn]] void programming_error(std::string_view what);

template <class T> class HookOverride;

template <class T> class Hook {
public:
    explicit constexpr Hook(const char* name) : name_(name) {}
    // A slot that holds `fallback` until somebody fills it.
    constexpr Hook(const char* name, T fallback) : name_(name), value_(std::move(fallback)) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    // Fills the slot; returns true so that a file can fill it from a static
    // initialiser.
    bool fill(T value)
    {
        if (filled_)
            programming_error(std::string("the hook \"") + name_ + "\" is registered twice");
        value_ = std::move(value);
        filled_ = true;
        return true;
    }
    // What the slot holds: empty while nobody filled it.
    const T& get() const { return value_; }
    explicit operator bool() const { return static_cast<bool>(value_); }
    // Calls what the slot holds.
    template <class... Args> decltype(auto) operator()(Args&&... args) const
    {
        return value_(std::forward<Args>(args)...);
    }

private:
    friend class HookOverride<T>;
    const char* name_;
    T value_{};
    bool filled_ = false;
};

// Puts `value` in the slot for its own life (an empty value removes what was
// there) and restores the slot when it ends.
template <class T> class HookOverride {
public:
    HookOverride(Hook<T>& hook, std::type_identity_t<T> value)
        : hook_(hook), saved_(std::move(hook.value_)), saved_filled_(hook.filled_)
    {
        hook_.value_ = std::move(value);
        hook_.filled_ = true;
    }
    ~HookOverride()
    {
        hook_.value_ = std::move(saved_);
        hook_.filled_ = saved_filled_;
    }
    HookOverride(const HookOverride&) = delete;
    HookOverride& operator=(const HookOverride&) = delete;

private:
    Hook<T>& hook_;
    T saved_;
    bool saved_filled_;
};

} // namespace qv
