#pragma once

#include <functional>
#include <utility>

#include "toolkit/guard.h"

namespace kt {

// A handler slot that the program attaches and detaches at run time. Raising it runs the
// handler, if one is attached, inside Guarded: an exception it throws is shown in the
// standard error box and goes no further.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    void Attach(Handler handler) { handler_ = std::move(handler); }
    void Detach() { handler_ = nullptr; }
    bool Attached() const { return static_cast<bool>(handler_); }

    void operator()(Args... args) const {
        if (!handler_)
            return;
        Handler handler = handler_;  // the handler may detach itself
        Guarded([&] { handler(args...); });
    }

private:
    Handler handler_;
};

}  // namespace kt
