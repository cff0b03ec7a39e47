#include "app/KeyLocks.h"

#include <QGuiApplication>

#include <dlfcn.h>

#if __has_include(<QtGui/qguiapplication_platform.h>)
#include <QtGui/qguiapplication_platform.h>
#endif

namespace kd {

namespace {

// libX11 is loaded at run time, so that the program neither links nor needs it off X11.
using XkbGetIndicatorStateFn = int (*)(void* display, unsigned int deviceSpec, unsigned int* state);
constexpr unsigned int XkbUseCoreKbd = 0x0100;
// The core keyboard's first two indicators are Caps Lock and Num Lock.
constexpr unsigned int CapsLockIndicator = 0x01;
constexpr unsigned int NumLockIndicator = 0x02;

XkbGetIndicatorStateFn indicatorReader()
{
    static XkbGetIndicatorStateFn fn = [] {
        void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        return lib ? reinterpret_cast<XkbGetIndicatorStateFn>(dlsym(lib, "XkbGetIndicatorState")) : nullptr;
    }();
    return fn;
}

} // namespace

KeyLockState readKeyLockState()
{
    KeyLockState state;
#if defined(QT_FEATURE_xcb) && QT_CONFIG(xcb)
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return state;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return state;
    auto fn = indicatorReader();
    unsigned int bits = 0;
    if (fn && fn(x11->display(), XkbUseCoreKbd, &bits) == 0) {
        state.capsLock = bits & CapsLockIndicator;
        state.numLock = bits & NumLockIndicator;
    }
#endif
    return state;
}

} // namespace kd
