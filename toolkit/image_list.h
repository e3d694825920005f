#pragma once

#include <QIcon>

namespace kt {

// The program's icons by image index. Each comes from the desktop's icon theme when it has
// one, and from a drawn built-in picture otherwise, so no button is ever blank.
class ImageList {
public:
    QIcon Icon(int index) const;
};

}  // namespace kt
