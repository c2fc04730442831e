#pragma once

// What a viewer implements to take controller input from the main window
// while it has the controller. Called on the GUI thread for the current
// receiver only; sticks in -1..1 after the dead zone, triggers in 0..1, the
// stick and trigger calls repeated while held. Every call does nothing by
// default; gamepadView returns whether the viewer used the button.
class ZGamepadReceiver
{
public:
    virtual ~ZGamepadReceiver() = default;

    virtual void gamepadUp() { }
    virtual void gamepadDown() { }
    virtual void gamepadLeft() { }
    virtual void gamepadRight() { }
    virtual void gamepadA() { }
    virtual void gamepadX() { }
    virtual void gamepadY() { }
    virtual void gamepadLB() { }
    virtual void gamepadRB() { }
    virtual bool gamepadView() { return false; }
    virtual void gamepadLeftStick(float x, float y)
    {
        (void)x;
        (void)y;
    }
    virtual void gamepadRightStick(float x, float y)
    {
        (void)x;
        (void)y;
    }
    virtual void gamepadLeftTrigger(float value) { (void)value; }
    virtual void gamepadRightTrigger(float value) { (void)value; }
};
