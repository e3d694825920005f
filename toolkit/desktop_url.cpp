#include "toolkit/desktop_url.h"

#include <QDesktopServices>

namespace kt {
namespace {

struct Script {
    bool enabled = false;
    std::vector<QUrl> opened;
};

Script& TheScript() {
    static Script script;
    return script;
}

}  // namespace

bool OpenUrl(const QUrl& url) {
    if (TheScript().enabled) {
        TheScript().opened.push_back(url);
        return true;
    }
    return QDesktopServices::openUrl(url);
}

namespace OpenUrlScript {

void enable() {
    TheScript().enabled = true;
}

void disable() {
    TheScript().enabled = false;
}

const std::vector<QUrl>& opened() {
    return TheScript().opened;
}

void reset() {
    TheScript().opened.clear();
}

}  // namespace OpenUrlScript

}  // namespace kt
