#pragma once

#include <functional>

class QWidget;

namespace kt {

// Runs work on a thread of its own while this thread's events go on (the windows repaint),
// with the busy cursor and busy disabled, so that nothing typed or clicked meanwhile reaches
// it; returns when work is done. work must not throw and must not touch widgets.
void RunOffThread(QWidget* busy, const std::function<void()>& work);

}  // namespace kt
