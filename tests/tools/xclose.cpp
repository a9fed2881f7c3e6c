// Test helper: asks an X window to close as a window manager's close button does (the
// WM_DELETE_WINDOW message), or destroys it outright with "destroy".
//   brume_xclose WINDOW-ID [destroy]
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s WINDOW-ID [destroy]\n", argv[0]);
    return 2;
  }
  Display *d = XOpenDisplay(nullptr);
  if (!d) {
    fprintf(stderr, "%s: cannot open the display\n", argv[0]);
    return 1;
  }
  Window w = (Window)strtoul(argv[1], nullptr, 0);
  if (argc > 2 && strcmp(argv[2], "destroy") == 0) {
    XDestroyWindow(d, w);
  } else {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return 0;
}
