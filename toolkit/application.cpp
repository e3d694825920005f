#include "toolkit/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTranslator>
#include <atomic>
#include <csignal>

#include "toolkit/guard.h"
#include "toolkit/run_state.h"

namespace kt {
namespace {

// Self-pipe: the signal handler only writes a byte; the event loop reads it.
int signalPipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<bool> endSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnEndSignal(int) {
    endSignalled.store(true, std::memory_order_relaxed);
    const char byte = 1;
    const ssize_t written = ::write(signalPipe[1], &byte, 1);
    static_cast<void>(written);
}

void SetEndSignalHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kEndSignals)
        sigaction(signal, &action, nullptr);
}

void DrainSignalPipe() {
    char buffer[64];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

}  // namespace

bool EndSignalled() {
    return endSignalled.load(std::memory_order_relaxed);
}

void InstallRussianTranslation() {
    if (!qApp)
        return;
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ru"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The name only, no display name: Qt would append a display name to every window
    // title ("Ошибка — Kelvane"), and the boxes' captions are to read as given.
    setApplicationName(QString::fromUtf8(kApplicationTitle));
    InstallRussianTranslation();
    connect(this, &QGuiApplication::commitDataRequest, this,
            [this](QSessionManager&) { RequestEnd(); });
}

Application::~Application() {
    if (signalNotifier_ == nullptr)
        return;
    SetEndSignalHandler(SIG_DFL);
    delete signalNotifier_;
    signalNotifier_ = nullptr;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

bool Application::notify(QObject* receiver, QEvent* event) {
    // Handlers are guarded one by one; this catches only what slipped past them.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
    return false;
}

void Application::SetEndRequestHandler(std::function<void()> onEnd) {
    onEnd_ = std::move(onEnd);
    WatchEndRequests();
}

void Application::WatchEndRequests() {
    if (watching_)
        return;
    watching_ = true;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signalNotifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        DrainSignalPipe();
        RequestEnd();
    });
    SetEndSignalHandler(OnEndSignal);
}

// The loops end first: a dialog or a box open now returns as soon as the handler is done,
// and one opened later returns at once instead of waiting for an answer. exit(), not quit():
// quit() first closes the windows and gives up when one of them refuses.
void Application::RequestEnd() {
    if (!watching_ || endRequested_)
        return;
    endRequested_ = true;
    SetUnattended(true);
    exit(0);
    if (onEnd_)
        Guarded(onEnd_);
}

}  // namespace kt
