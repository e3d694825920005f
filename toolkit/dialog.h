#pragma once

#include <QDialog>

#include "modal_result.h"

namespace kt {

// A fixed-size modal dialog without title-bar buttons. ShowModal returns the modal result;
// Esc and closing the window give mrCancel.
class Dialog : public QDialog {
public:
    explicit Dialog(QWidget* owner);

    ModalResult ShowModal();
    void SetModalResult(ModalResult result) { done(result); }

    // Sets the client area size and keeps it fixed.
    void SetClientSize(int width, int height);

    void reject() override;
};

}  // namespace kt
