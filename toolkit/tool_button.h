#pragma once

#include <QString>
#include <QToolButton>

#include "event.h"

namespace kt {

class ImageList;

// A tool bar button with a hint shown as its tool tip and an icon from the image list.
// A check button toggles between down and up on every click before OnClick is raised.
class ToolButton : public QToolButton {
public:
    ToolButton(QWidget* parent, const QString& hint, const ImageList& images, int imageIndex,
               bool checkStyle = false);

    bool Down() const { return isChecked(); }
    void SetDown(bool down) { setChecked(down); }

    Event<> OnClick;

protected:
    bool event(QEvent* event) override;
};

}  // namespace kt
