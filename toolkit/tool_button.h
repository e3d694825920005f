#pragma once

#include <QKeySequence>
#include <QString>
#include <QToolButton>

#include "toolkit/event.h"

namespace kt {

class ImageList;

// A tool bar button with a hint shown as its tool tip and an icon from the image list; its
// accessible name is the hint on one line.
// A check button toggles between down (checked) and up on every click before OnClick is raised.
class ToolButton : public QToolButton {
public:
    ToolButton(QWidget* parent, const QString& hint, const ImageList& images, int imageIndex,
               bool checkStyle = false);

    // A key that does what the button does; the tool tip names it after the hint's first
    // line. The hint itself (toolTip()) stays as given.
    void SetKey(const QKeySequence& key) { key_ = key; }
    // The tool tip as shown: the hint with its line breaks and the key, if any.
    QString ShownHint() const;

    Event<> OnClick;

protected:
    bool event(QEvent* event) override;

private:
    QKeySequence key_;
};

}  // namespace kt
