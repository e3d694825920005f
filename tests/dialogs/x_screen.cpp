/*
 * Speaks to the X server over an xcb connection of its own, reading window properties and posting
 * messages to the root window. Reads go through Property, which first turns the name into an atom;
 * both steps wait for the server's reply. Requests to the window manager leave through SendToRoot
 * and bring no answer, so a caller has to watch for their effect. Connected must be true before
 * any of these calls, because the connection is null otherwise.
 */
#include "tests/dialogs/x_screen.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace dialogs_test {

namespace {

// xcb hands out replies allocated with malloc and owned by the caller, so they go back through
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace

XScreen::XScreen() {
    connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    // The null left behind makes Connected false and the destructor idle.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        connection = nullptr;
        return;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

XScreen::~XScreen() {
    if (connection != nullptr)
        xcb_disconnect(connection);
}

bool XScreen::HasWindowManager() {
    const std::vector<std::uint32_t> check = Property(root, "_NET_SUPPORTING_WM_CHECK");
    // The window named by the root must name itself in the same property. A stale entry left by a
    // window manager that has exited fails here, as its window is gone.
    return !check.empty() && Property(check[0], "_NET_SUPPORTING_WM_CHECK") == check;
}

std::uint32_t XScreen::Atom(const std::string& name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : std::uint32_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> XScreen::Property(std::uint32_t window, const std::string& name) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, Atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    // A failed request, such as one for a destroyed window, gives no reply, and an unset property
    // has format 0; both end as an empty list.
    if (!reply || reply->format != 32)
        return {};
    const auto* items = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 16 bytes make 4 items.
    return {items, items + xcb_get_property_value_length(reply.get()) / 4};
}

std::vector<std::string> XScreen::AtomNames(const std::vector<std::uint32_t>& atoms) {
    std::vector<std::string> names;
    for (const std::uint32_t atom : atoms) {
        Reply<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
        if (reply) {
            names.emplace_back(
                xcb_get_atom_name_name(reply.get()),
                static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
        }
    }
    return names;
}

std::uint32_t XScreen::WmState(std::uint32_t window) {
    const std::vector<std::uint32_t> state = Property(window, "WM_STATE");
    return state.empty() ? 0 : state[0];
}

void XScreen::AskToMinimise(std::uint32_t window) {
    SendToRoot(window, "WM_CHANGE_STATE", {3});  // IconicState
}

void XScreen::AskToClose(std::uint32_t window) {
    SendToRoot(window, "_NET_CLOSE_WINDOW", {XCB_CURRENT_TIME, 2});  // 2: from a pager
}

void XScreen::SendToRoot(std::uint32_t window, const std::string& type,
                         const std::vector<std::uint32_t>& data) {
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(type);
    for (std::size_t i = 0; i < data.size() && i < 5; ++i)
        message.data.data32[i] = data[i];
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues the event; without the flush a caller waiting on Qt state alone could wait
    // for a message never sent.
    xcb_flush(connection);
}

}  // namespace dialogs_test
