#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace dialogs_test {

// The X server the test program runs on, seen as a window manager and a pager see it: the
// properties of a window and the requests a pager sends to the window manager.
class XScreen {
public:
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool Connected() const { return connection != nullptr; }
    // A window manager that follows the desktop conventions is running.
    bool HasWindowManager();

    std::uint32_t Atom(const std::string& name);
    // A property of 32-bit items (cardinals, atoms, windows); empty when it is not set.
    std::vector<std::uint32_t> Property(std::uint32_t window, const std::string& name);
    std::vector<std::string> AtomNames(const std::vector<std::uint32_t>& atoms);
    // 1 normal, 3 iconic, 0 withdrawn or not managed.
    std::uint32_t WmState(std::uint32_t window);

    // What a pager's or task bar's minimise and close do.
    void AskToMinimise(std::uint32_t window);
    void AskToClose(std::uint32_t window);

private:
    void SendToRoot(std::uint32_t window, const std::string& type,
                    const std::vector<std::uint32_t>& data);

    xcb_connection_t* connection = nullptr;
    std::uint32_t root = 0;
};

}  // namespace dialogs_test
