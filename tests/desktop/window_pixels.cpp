// For the window test: whether the pixels the X server holds for a window are those of a
// frame the game saved as PNG.
//   quillop_window_pixels WINDOW_ID FRAME.png
// Exit 0 when every pixel is within 2 of the frame's in each channel; 1 with one line naming
// the first pixel that is not (and how many are not); 2 when either cannot be read.
#include <SDL.h>
#include <SDL_image.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quillop_window_pixels WINDOW_ID FRAME.png\n");
        return 2;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "quillop_window_pixels: no X display\n");
        return 2;
    }
    const Window win = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    XWindowAttributes at{};
    if (!XGetWindowAttributes(dpy, win, &at)) {
        std::fprintf(stderr, "quillop_window_pixels: no window %s\n", argv[1]);
        return 2;
    }
    XImage* img = XGetImage(dpy, win, 0, 0, static_cast<unsigned>(at.width), static_cast<unsigned>(at.height),
                            AllPlanes, ZPixmap);
    SDL_Surface* loaded = IMG_Load(argv[2]);
    SDL_Surface* frame = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (!img || !frame) {
        std::fprintf(stderr, "quillop_window_pixels: cannot read %s\n", img ? argv[2] : "the window's pixels");
        return 2;
    }
    if (frame->w != at.width || frame->h != at.height) {
        std::printf("the window is %dx%d, the frame %dx%d\n", at.width, at.height, frame->w, frame->h);
        return 1;
    }
    long differ = 0;
    std::string first;
    for (int y = 0; y < frame->h; ++y)
        for (int x = 0; x < frame->w; ++x) {
            const unsigned long xp = XGetPixel(img, x, y);
            const int xr = static_cast<int>((xp & img->red_mask) >> __builtin_ctzl(img->red_mask));
            const int xg = static_cast<int>((xp & img->green_mask) >> __builtin_ctzl(img->green_mask));
            const int xb = static_cast<int>((xp & img->blue_mask) >> __builtin_ctzl(img->blue_mask));
            const Uint32 fp = static_cast<const Uint32*>(frame->pixels)[y * (frame->pitch / 4) + x];
            const int fr = (fp >> 16) & 255, fg = (fp >> 8) & 255, fb = fp & 255;
            if (std::abs(xr - fr) > 2 || std::abs(xg - fg) > 2 || std::abs(xb - fb) > 2) {
                if (differ++ == 0) {
                    char line[160];
                    std::snprintf(line, sizeof line, "pixel %d,%d is %d,%d,%d on the screen and %d,%d,%d in the frame", x,
                                  y, xr, xg, xb, fr, fg, fb);
                    first = line;
                }
            }
        }
    XDestroyImage(img);
    SDL_FreeSurface(frame);
    SDL_FreeSurface(loaded);
    XCloseDisplay(dpy);
    if (differ) {
        std::printf("%s (%ld pixels differ)\n", first.c_str(), differ);
        return 1;
    }
    return 0;
}
