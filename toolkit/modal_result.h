#pragma once

namespace kt {

// Modal results, numbered as the program's forms expect them.
enum ModalResult : int {
    mrNone = 0,
    mrOK = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

}  // namespace kt
