#pragma once

#include <QPushButton>

// The agent panel's quick-action button: its row may be narrower than the
// button texts, so its least width is 0 (its height stays). Only the panel
// uses it.
class ShrinkableButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    QSize minimumSizeHint() const override { return QSize(0, QPushButton::minimumSizeHint().height()); }
};
