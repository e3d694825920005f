// Times a window's first picture on a virtual screen, for the end-to-end measurement:
//   first_paint <title> <timeout seconds> <key>
// Presses and releases the key (an X key name: Return) through the XTEST extension, then
// looks every millisecond for a managed window of that title (_NET_CLIENT_LIST,
// _NET_WM_NAME) and reads its pixels until they are no longer all alike: the program has
// drawn it. Prints "mapped S" and "painted S", seconds since the key was sent. Ends with 1
// when the window was not drawn in time. libX11 and libXtst are loaded when it runs (they
// come with xdotool), so that building it needs only the xcb headers.
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/xcb_reply.h"

namespace {

using kelvane::bench::Reply;

using Clock = std::chrono::steady_clock;

class Screen {
public:
    explicit Screen(xcb_connection_t* c) : c_(c) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        clientList_ = Atom("_NET_CLIENT_LIST");
        wmName_ = Atom("_NET_WM_NAME");
        utf8_ = Atom("UTF8_STRING");
    }

    // The managed window titled title, or 0.
    xcb_window_t Find(const std::string& title) {
        for (xcb_window_t window : Clients()) {
            if (Title(window) == title)
                return window;
        }
        return 0;
    }

    bool Viewable(xcb_window_t window) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // True once the window's pixels differ from one another.
    bool Drawn(xcb_window_t window) {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            return false;
        Reply<xcb_get_image_reply_t> image(
            xcb_get_image_reply(c_,
                                xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              geometry->width, geometry->height, ~0U),
                                nullptr));
        if (!image)
            return false;
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const int size = xcb_get_image_data_length(image.get());
        constexpr int kPixel = 4;
        for (int i = kPixel; i + kPixel <= size; i += kPixel) {
            if (std::memcmp(data, data + i, 3) != 0)
                return true;
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* name) { return kelvane::bench::InternAtom(c_, name); }

    std::vector<xcb_window_t> Clients() {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, clientList_, XCB_ATOM_WINDOW, 0, 4096), nullptr));
        if (!reply)
            return {};
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
        const int count =
            xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_window_t));
        return {windows, windows + count};
    }

    std::string Title(xcb_window_t window) {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, wmName_, utf8_, 0, 1024), nullptr));
        if (!reply)
            return {};
        return {static_cast<const char*>(xcb_get_property_value(reply.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))};
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_atom_t clientList_ = XCB_ATOM_NONE;
    xcb_atom_t wmName_ = XCB_ATOM_NONE;
    xcb_atom_t utf8_ = XCB_ATOM_NONE;
};

// The few Xlib and XTEST calls that press a key, looked up at run time.
class KeyPresser {
public:
    KeyPresser() {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_)
            return;
        open_ = reinterpret_cast<OpenDisplay>(dlsym(x11_, "XOpenDisplay"));
        keysym_ = reinterpret_cast<StringToKeysym>(dlsym(x11_, "XStringToKeysym"));
        keycode_ = reinterpret_cast<KeysymToKeycode>(dlsym(x11_, "XKeysymToKeycode"));
        flush_ = reinterpret_cast<Flush>(dlsym(x11_, "XFlush"));
        close_ = reinterpret_cast<CloseDisplay>(dlsym(x11_, "XCloseDisplay"));
        fake_ = reinterpret_cast<FakeKeyEvent>(dlsym(xtst_, "XTestFakeKeyEvent"));
        if (open_ && keysym_ && keycode_ && flush_ && close_ && fake_)
            display_ = open_(nullptr);
    }
    ~KeyPresser() {
        if (display_)
            close_(display_);
    }
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    // The key's code, 0 when it has none or X cannot be reached this way.
    unsigned Code(const char* name) const {
        return display_ ? keycode_(display_, keysym_(name)) : 0;
    }
    void Press(unsigned code) const {
        fake_(display_, code, 1, 0);
        flush_(display_);
        fake_(display_, code, 0, 0);
        flush_(display_);
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using StringToKeysym = unsigned long (*)(const char*);
    using KeysymToKeycode = unsigned char (*)(void*, unsigned long);
    using FakeKeyEvent = int (*)(void*, unsigned, int, unsigned long);
    using Flush = int (*)(void*);
    using CloseDisplay = int (*)(void*);

    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    OpenDisplay open_ = nullptr;
    StringToKeysym keysym_ = nullptr;
    KeysymToKeycode keycode_ = nullptr;
    FakeKeyEvent fake_ = nullptr;
    Flush flush_ = nullptr;
    CloseDisplay close_ = nullptr;
    void* display_ = nullptr;
};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <title> <timeout seconds> <key>\n", argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const double timeout = std::atof(argv[2]);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    Screen screen(connection);
    const KeyPresser presser;
    const unsigned key = presser.Code(argv[3]);
    if (key == 0) {
        std::fprintf(stderr, "cannot press %s: no such key, or no libX11/libXtst\n", argv[3]);
        return 2;
    }

    const Clock::time_point start = Clock::now();
    presser.Press(key);
    xcb_window_t window = 0;
    bool mapped = false;
    bool painted = false;
    while (SecondsSince(start) < timeout) {
        if (window == 0)
            window = screen.Find(title);
        if (window != 0 && !mapped && screen.Viewable(window)) {
            mapped = true;
            std::printf("mapped %.4f\n", SecondsSince(start));
        }
        if (mapped && screen.Drawn(window)) {
            painted = true;
            std::printf("painted %.4f\n", SecondsSince(start));
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    xcb_disconnect(connection);
    return painted ? 0 : 1;
}
