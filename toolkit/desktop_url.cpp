/*
 * Hands urls to the desktop or, once enabled, records them in a process-wide list and reports
 * success.
 */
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

void Enable() {
    TheScript().enabled = true;
}

const std::vector<QUrl>& Opened() {
    return TheScript().opened;
}

// Recording stays enabled; a reference obtained from Opened() remains valid and now shows an empty
// list.
void Reset() {
    TheScript().opened.clear();
}

}  // namespace OpenUrlScript

}  // namespace kt
