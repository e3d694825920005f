#pragma once

#include <QIcon>

namespace kt {

// The image indices the tool buttons use, named by their picture.
inline constexpr int kImagePlus = 0;
inline constexpr int kImageMinus = 9;
inline constexpr int kImageCross = 10;
inline constexpr int kImageExpansion = 48;  // a tree with an open and a closed branch
inline constexpr int kImageCopy = 61;
inline constexpr int kImageIndent = 62;
inline constexpr int kImageNewFolder = 65;
inline constexpr int kImagePin = 79;
inline constexpr int kImagePencil = 82;

// The program's icons by image index. Each comes from the desktop's icon theme when it has
// one, and from a drawn built-in picture otherwise, so no button is ever blank.
class ImageList {
public:
    QIcon Icon(int index) const;
};

}  // namespace kt
