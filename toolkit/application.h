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

    // From now on the desktop session ending (logout) and SIGTERM, SIGINT or SIGHUP request
    // the end of the program, once, on the event loop. The request makes the program
    // unattended (guard.h), ends every event loop, the nested ones of open dialogs and
    // message boxes too (a loop started later returns at once), and then calls the handler
    // given to SetEndRequestHandler, if any.
    void WatchEndRequests();
    bool EndRequested() const { return endRequested_; }

    // The handler of the end request; the program saves there. Starts watching.
    void SetEndRequestHandler(std::function<void()> onEnd);

private:
    void RequestEnd();

    std::function<void()> onEnd_;
    bool watching_ = false;
    bool endRequested_ = false;
    QSocketNotifier* signalNotifier_ = nullptr;
};

inline constexpr const char* kApplicationTitle = "Kelvane";

// An end signal (SIGTERM, SIGINT, SIGHUP) has arrived, even while the event loop is not
// running to handle it: a wait in a handler asks this to give up in time.
bool EndSignalled();

// Loads Qt's Russian translation of its standard texts into the running application.
void InstallRussianTranslation();

}  // namespace kt
