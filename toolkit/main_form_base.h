#pragma once

#include <QMainWindow>

#include "toolkit/event.h"

namespace kt {

// A main window with the show and destroy handlers of the program's forms. OnShow is
// raised on every showing until detached. OnDestroy is raised once by Destroy(), which the
// program entry calls after the message loop, or by the destructor if that did not happen.
class MainForm : public QMainWindow {
public:
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    Event<> OnShow;
    Event<> OnDestroy;

    void Destroy();

    // While on, the window stays above all windows of the system; toggled on the live window.
    void SetStayOnTop(bool on);
    bool StayOnTop() const;

    // OnShow is raised here, after the window is shown, so that its handler may close it.
    void setVisible(bool visible) override;

private:
    bool destroyed_ = false;
};

}  // namespace kt
