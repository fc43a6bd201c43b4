// Prints whether this display blends translucent windows and the shadow a
// skin window gets on it ("1 5" or "0 0"). With --compositor it first takes
// the compositing manager's selection, as a compositor starting up does.
#include "ui/engine/translucency.h"
#include "ui/engine/window_host.h"

#include <QApplication>
#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool ClaimCompositorSelection() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return false;
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_WM_CM_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t owner = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom);
    xcb_flush(c);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--compositor" && !ClaimCompositorSelection()) return 2;
    kiv::WindowHost host(nullptr, nullptr, nullptr, Qt::FramelessWindowHint);
    host.SetShadow(5, Qt::black);
    std::printf("%d %d\n", kiv::TranslucencyAvailable() ? 1 : 0, host.ShadowMargin());
    return 0;
}
