// A clipboard manager for timing the end of the program on a virtual screen:
//   clipboard_manager answering   owns CLIPBOARD_MANAGER and, asked to SAVE_TARGETS by a
//                                 program that ends, copies every target of the clipboard
//                                 from it before it answers, as desktop managers do
//   clipboard_manager silent      owns CLIPBOARD_MANAGER and never answers, as a manager
//                                 that is busy or does not take part does
//   clipboard_manager owner       prints "owned" when some program owns the clipboard, else
//                                 "none", and ends
// As a manager it prints "ready" once it owns the selection, and one line per request.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench/xcb_reply.h"

namespace {

using kelvane::bench::Reply;

class Manager {
public:
    // The window exists only to own the selection and hold converted data: one pixel, input-only
    // and never mapped, so nothing appears on screen. The atoms are interned before the ownership
    // request because it needs manager_. The flush hands that request to the server before Run
    // prints "ready".
    explicit Manager(xcb_connection_t* c) : c_(c) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, 0, window_, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          screen->root_visual, XCB_CW_EVENT_MASK, &mask);
        manager_ = Atom("CLIPBOARD_MANAGER");
        clipboard_ = Atom("CLIPBOARD");
        saveTargets_ = Atom("SAVE_TARGETS");
        targets_ = Atom("TARGETS");
        multiple_ = Atom("MULTIPLE");
        timestamp_ = Atom("TIMESTAMP");
        data_ = Atom("_KELVANE_BENCH_DATA");
        xcb_set_selection_owner(c_, window_, manager_, XCB_CURRENT_TIME);
        xcb_flush(c_);
    }

    void Run(bool answering) {
        std::printf("ready\n");
        // stdout is fully buffered when it goes to a pipe or a file, so each line is flushed for
        // whoever waits for it.
        std::fflush(stdout);
        for (;;) {
            Reply<xcb_generic_event_t> event(xcb_wait_for_event(c_));
            if (!event)
                return;
            // The top bit of response_type marks an event sent by a client with SendEvent; masking
            // it lets both kinds compare equal. Property changes, selected in the constructor,
            // also arrive and are dropped here.
            if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
                continue;
            const auto& request = *reinterpret_cast<xcb_selection_request_event_t*>(event.get());
            if (request.selection != manager_ || request.target != saveTargets_)
                continue;
            if (!answering) {
                std::printf("asked to save, not answering\n");
                std::fflush(stdout);
                continue;
            }
            // The copy comes before the answer: the program that asked may end as soon as it is
            // notified, and the clipboard data would go with it.
            const int saved = SaveClipboard(request.time);
            Answer(request);
            std::printf("saved %d targets\n", saved);
            std::fflush(stdout);
        }
    }

private:
    xcb_atom_t Atom(const char* name) { return kelvane::bench::InternAtom(c_, name); }

    // Converts the clipboard to target into our property; empty when the owner refuses.
    Reply<xcb_get_property_reply_t> Fetch(xcb_atom_t target, xcb_timestamp_t time) {
        // The owner writes into data_ on our window and then sends SelectionNotify. That one
        // property serves every conversion, so a fetch must finish before the next begins.
        xcb_convert_selection(c_, window_, clipboard_, target, data_, time);
        xcb_flush(c_);
        for (;;) {
            Reply<xcb_generic_event_t> event(xcb_wait_for_event(c_));
            if (!event)
                return nullptr;
            // The owner sends the notify with SendEvent, so its type arrives as 31 + 128 = 159 and
            // the mask brings it back to 31.
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                continue;
            if (reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property ==
                XCB_ATOM_NONE)
                return nullptr;
            // The 1 deletes the property once it is read to its end. The length counts 4-byte
            // units, so 1u << 24 allows up to 64 MiB.
            return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
                c_, xcb_get_property(c_, 1, window_, data_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 24),
                nullptr));
        }
    }

    // Asks for the list of targets, then fetches them one by one; the data is dropped at once and
    // only successes are counted. A refused target does not stop the rest.
    int SaveClipboard(xcb_timestamp_t time) {
        Reply<xcb_get_property_reply_t> list = Fetch(targets_, time);
        if (!list)
            return 0;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
        // Atoms are 32-bit values, so 20 bytes make 5 targets.
        const int count = xcb_get_property_value_length(list.get()) / 4;
        int saved = 0;
        for (int i = 0; i < count; ++i) {
            const xcb_atom_t target = atoms[i];
            // These four describe or steer a conversion rather than hold content. A list of
            // TARGETS, TIMESTAMP and two text targets gives at most 2.
            if (target == targets_ || target == multiple_ || target == timestamp_ ||
                target == saveTargets_)
                continue;
            saved += Fetch(target, time) ? 1 : 0;
        }
        return saved;
    }

    void Answer(const xcb_selection_request_event_t& request) {
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        // A request may name no property, as obsolete clients do; by the ICCCM the target atom
        // then takes its place. Passing None on would read as a refusal.
        notify.property = request.property != XCB_ATOM_NONE ? request.property : request.target;
        // With an empty event mask the server delivers to the client that created the requestor
        // window, whatever events it selected.
        xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        xcb_flush(c_);
    }

    // Borrowed: main opens the connection and closes it after the Manager is gone.
    xcb_connection_t* c_;
    xcb_window_t window_ = 0;
    xcb_atom_t manager_ = 0, clipboard_ = 0, saveTargets_ = 0, targets_ = 0, multiple_ = 0,
               timestamp_ = 0, data_ = 0;
};

// Two round trips, the atom and then its owner. A failure of either counts as not owned.
bool ClipboardOwned(xcb_connection_t* c) {
    const char* name = "CLIPBOARD";
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    if (!atom)
        return false;
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "answering" && mode != "silent" && mode != "owner") {
        std::fprintf(stderr, "usage: %s answering|silent|owner\n", argv[0]);
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, so the error state is checked, not a null
    // pointer.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    if (mode == "owner") {
        std::printf("%s\n", ClipboardOwned(c) ? "owned" : "none");
    } else {
        Manager(c).Run(mode == "answering");
    }
    xcb_disconnect(c);
    return 0;
}
