#pragma once

#include <QStatusBar>
#include <string>

class QLabel;
class QTimer;

namespace kt {

class StatusMessage;

// A status bar with one text panel of a fixed width, and beside it room for a passing message.
class StatusBar : public QStatusBar {
public:
    explicit StatusBar(QWidget* parent = nullptr, int panelWidth = 50);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);

    // Shows text beside the panels for timeoutMs milliseconds (0: until the next message);
    // the panels stay as they are. A text too long for the bar ends in "…"; the whole of it is
    // the message's tool tip.
    void ShowMessage(const QString& text, int timeoutMs = kMessageTimeoutMs);
    QString Message() const;

    static constexpr int kMessageTimeoutMs = 5000;

private:
    QLabel* panel0_;
    StatusMessage* message_;
    QTimer* messageTimer_;
};

}  // namespace kt
