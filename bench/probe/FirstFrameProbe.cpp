// Waits for the first non-black pixel inside a rectangle of the X screen and prints how many
// milliseconds passed since a given moment (nanoseconds of the realtime clock, as `date +%s%N`
// gives them). bench/program-cpu.sh uses it for the time from exec to the first drawn frame: a
// screenshot with xwd takes about 200 ms, too coarse for that figure.
//
//   first_frame_probe START_NS X Y WIDTH HEIGHT [TIMEOUT_MS]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int64_t NowNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

bool AnyDrawn(XImage& image)
{
    if (image.bits_per_pixel == 32) {
        for (int y = 0; y < image.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.data + static_cast<ptrdiff_t>(y) * image.bytes_per_line);
            for (int x = 0; x < image.width; ++x)
                if ((row[x] & 0xFFFFFF) != 0)
                    return true;
        }
        return false;
    }
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if ((XGetPixel(&image, x, y) & 0xFFFFFF) != 0)
                return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s START_NS X Y WIDTH HEIGHT [TIMEOUT_MS]\n", argv[0]);
        return 2;
    }
    const int64_t start = std::stoll(argv[1]);
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    const unsigned width = static_cast<unsigned>(std::atoi(argv[4]));
    const unsigned height = static_cast<unsigned>(std::atoi(argv[5]));
    const int64_t timeout = (argc > 6 ? std::stoll(argv[6]) : 30000) * 1000000;

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    // The pixels were there when the look was asked for at the latest, and not yet at the end of
    // the look before: two or three milliseconds of doubt. A look reads one row in 64, so that the X
    // server, which draws the program's frames too, stays nearly idle.
    for (;;) {
        const int64_t asked = NowNs();
        bool drawn = false;
        for (unsigned row = 0; row < height && !drawn; row += 64) {
            if (XImage* image = XGetImage(display, root, x, y + static_cast<int>(row), width, 1, AllPlanes, ZPixmap)) {
                drawn = AnyDrawn(*image);
                XDestroyImage(image);
            }
        }
        if (drawn) {
            std::printf("%lld\n", static_cast<long long>((asked - start) / 1000000));
            XCloseDisplay(display);
            return 0;
        }
        if (asked - start > timeout) {
            std::fprintf(stderr, "nothing drawn within %lld ms\n", static_cast<long long>(timeout / 1000000));
            XCloseDisplay(display);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
