#pragma once

#include <QDialog>

#include "toolkit/modal_result.h"

class QEvent;

namespace kt {

// A fixed-size modal dialog without title-bar buttons. ShowModal returns the modal result;
// Esc and closing the window give mrCancel. Minimised by a window manager that still offers
// it while its owner is not shown, the dialog comes straight back. Shown, it is centred over
// its owner, or on the screen its owner will be on while the owner is not shown yet.
class Dialog : public QDialog {
public:
    explicit Dialog(QWidget* owner);

    ModalResult ShowModal();
    void SetModalResult(ModalResult result) { done(result); }

    // Sets the client area size and keeps it fixed.
    void SetClientSize(int width, int height);

    void reject() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowAgainIfAlone();
};

}  // namespace kt
