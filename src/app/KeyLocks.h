#pragma once

namespace kd {

// The toggle state of the Caps Lock and Num Lock keys.
struct KeyLockState {
    bool capsLock = false;
    bool numLock = false;
};

// Reads the keyboard's lock indicators from the X server (XKB). Other platforms, and the offscreen
// platform of the tests, have none: both read as off.
KeyLockState readKeyLockState();

} // namespace kd
