#pragma once

#include <QProgressBar>

namespace uc {

// The merge's progress gauge: a white box framed in black, filled black from the left as far as
// the run has come, with the percentage written in its middle, white where the bar covers it and
// black elsewhere. It draws itself, the same on every system: a native style (the Windows one
// among them) would draw a bar of its own colours whatever the palette says.
class Gauge : public QProgressBar {
    Q_OBJECT
public:
    explicit Gauge(QWidget* parent = nullptr);

    // The part of the box inside the frame that is filled: its left part, as wide as the done part
    // of the range (empty before the first position, and while minimum and maximum are equal).
    QRect doneRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace uc
