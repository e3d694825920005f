#pragma once

#include <QUrl>
#include <vector>

namespace kt {

// Opens url with the desktop's handler for its scheme (a browser, a mail program); false
// when there is none or it could not be started.
bool OpenUrl(const QUrl& url);

// Test seam. While scripted nothing is opened: each url is recorded, and the call succeeds.
namespace OpenUrlScript {
void Enable();  // tests' main does this
const std::vector<QUrl>& Opened();
void Reset();  // forget the recorded urls
}  // namespace OpenUrlScript

}  // namespace kt
