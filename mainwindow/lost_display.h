#pragma once

#include <functional>

// Qt ends the process with exit(1) when the connection to the display breaks (the X server
// gone, a Wayland compositor gone): no close, no end request and no destructor of the main
// window runs then. While a LostDisplayEnd lives, an exit() that comes runs its action first,
// from an exit hook (std::atexit), like the end of a logout. The action must need no
// widgets: the display is gone.
class LostDisplayEnd {
public:
    explicit LostDisplayEnd(std::function<void()> action);
    // Past this the process ends by itself: an exit() then runs nothing of it.
    ~LostDisplayEnd();
    LostDisplayEnd(const LostDisplayEnd&) = delete;
    LostDisplayEnd& operator=(const LostDisplayEnd&) = delete;
};
