#pragma once

#include <QApplication>
#include <functional>

class QSessionManager;
class QSocketNotifier;

namespace kt {

// The program's application object: title "Kelvane", Russian captions for Qt's standard
// buttons, and a last-resort catch for exceptions that escape an event.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Calls onEnd once, on the event loop, when the desktop session ends (logout) or the
    // process receives SIGTERM, SIGINT or SIGHUP. The program closes its main window there,
    // so the normal shut-down sequence runs.
    void onEndRequest(std::function<void()> onEnd);

private:
    void WatchTerminationSignals();
    void RequestEnd();

    std::function<void()> onEnd_;
    bool endRequested_ = false;
    QSocketNotifier* signalNotifier_ = nullptr;
};

inline constexpr const char* kApplicationTitle = "Kelvane";

// Loads Qt's Russian translation of its standard texts into the running application.
void InstallRussianTranslation();

}  // namespace kt
