// SPDX-License-Identifier: MIT
// larkway-frame-watch: watches an X screen for the moment a program's window stops changing, for
// end-to-end measurements under Xvfb. It can first send keys or a click (as synthetic X events to
// the focused window, or to the window under the point), then grabs the screen every few
// milliseconds (through shared memory where the server offers it) until nothing changed for the quiet time and the watched process used (almost) no
// processor time over it. A caret blinking (a change at most 3 pixels wide) is not a change.
//
//   larkway-frame-watch [--pid PID] [--since EPOCH_MS] [--quiet-ms 1000] [--timeout-ms 60000]
//                       [--click X,Y] [--type TEXT] [--key KEYSYM] [--shot FILE.ppm]
//
// Prints one line: times in milliseconds from --since (or from just before the input was sent) to
// the first and the last change, until the process went idle, the number of changes, the
// process's peak and current resident memory (VmHWM, VmRSS) in KiB, and the processor time its
// threads took from the input to the last change in milliseconds (-1 without a change). With
// FRAME_WATCH_VERBOSE set, every change goes to standard error with its time and bounding box.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Wall-clock time, so that a shell can pass the moment it started a program ($EPOCHREALTIME).
double nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

long processTicks(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // The command may hold spaces: fields are counted after its closing parenthesis.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::atol(field.c_str());
        if (i == 15)
            stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Processor time of every thread of the process in milliseconds, to the nanosecond (the clock ticks
// of /proc/PID/stat are 10 ms, as long as a keystroke); -1 when the process is gone.
double processCpuMs(int pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = opendir(tasks.c_str());
    if (!dir)
        return -1;
    double total = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        unsigned long long ran = 0;
        if (schedstat >> ran)
            total += double(ran) / 1e6;
    }
    closedir(dir);
    return total;
}

long statusKib(int pid, const char *key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

struct Frame
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // 4 bytes a pixel, as the server gives them
};

// Grabs the screen through shared memory where the server offers it, so that polling every few
// milliseconds costs the server (and the program drawing through it) little.
class Grabber
{
public:
    Grabber(Display *display, Window root)
        : m_display(display)
        , m_root(root)
    {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        m_width = attributes.width;
        m_height = attributes.height;
        if (!XShmQueryExtension(display))
            return;
        m_image = XShmCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &m_segment,
            unsigned(m_width), unsigned(m_height));
        if (!m_image)
            return;
        m_segment.shmid = shmget(IPC_PRIVATE, size_t(m_image->bytes_per_line) * size_t(m_height), IPC_CREAT | 0600);
        m_segment.shmaddr = m_image->data = static_cast<char *>(shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        shmctl(m_segment.shmid, IPC_RMID, nullptr); // goes when both sides detach
        if (m_image->data == reinterpret_cast<char *>(-1) || !XShmAttach(display, &m_segment)) {
            XDestroyImage(m_image);
            m_image = nullptr;
        }
    }
    ~Grabber()
    {
        if (m_image) {
            XShmDetach(m_display, &m_segment);
            XDestroyImage(m_image);
            shmdt(m_segment.shmaddr);
        }
    }

    bool grab(Frame &frame)
    {
        XImage *image = m_image;
        if (image) {
            if (!XShmGetImage(m_display, m_root, image, 0, 0, AllPlanes))
                return false;
        } else {
            image = XGetImage(m_display, m_root, 0, 0, unsigned(m_width), unsigned(m_height), AllPlanes, ZPixmap);
            if (!image)
                return false;
        }
        frame.width = m_width;
        frame.height = m_height;
        frame.pixels.resize(size_t(m_width) * size_t(m_height) * 4);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(&frame.pixels[size_t(y) * size_t(m_width) * 4], image->data + size_t(y) * size_t(image->bytes_per_line),
                size_t(m_width) * 4);
        if (image != m_image)
            XDestroyImage(image);
        return true;
    }

private:
    Display *m_display;
    Window m_root;
    int m_width = 0;
    int m_height = 0;
    XImage *m_image = nullptr;
    XShmSegmentInfo m_segment {};
};

// The bounding box of the pixels that differ; false when none do.
bool changedBox(const Frame &a, const Frame &b, int &left, int &top, int &right, int &bottom)
{
    if (a.width != b.width || a.height != b.height) {
        left = top = 0;
        right = b.width - 1;
        bottom = b.height - 1;
        return true;
    }
    left = a.width;
    right = -1;
    top = -1;
    bottom = -1;
    const size_t stride = size_t(a.width) * 4;
    for (int y = 0; y < a.height; ++y) {
        const unsigned char *rowA = &a.pixels[size_t(y) * stride];
        const unsigned char *rowB = &b.pixels[size_t(y) * stride];
        if (std::memcmp(rowA, rowB, stride) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        for (int x = 0; x < a.width; ++x) {
            if (std::memcmp(rowA + x * 4, rowB + x * 4, 4) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return top >= 0;
}

void writePpm(const Frame &frame, const char *path)
{
    FILE *out = std::fopen(path, "wb");
    if (!out)
        return;
    std::fprintf(out, "P6\n%d %d\n255\n", frame.width, frame.height);
    for (size_t i = 0; i < frame.pixels.size(); i += 4) {
        const unsigned char rgb[3] = { frame.pixels[i + 2], frame.pixels[i + 1], frame.pixels[i] };
        std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
}

Window focusedWindow(Display *display)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

void sendKey(Display *display, KeySym keysym, bool shift)
{
    const Window window = focusedWindow(display);
    if (window == None || window == PointerRoot)
        return;
    XKeyEvent event {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.subwindow = None;
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, keysym);
    event.state = shift ? ShiftMask : 0;
    event.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
    event.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent *>(&event));
    XFlush(display);
}

void typeText(Display *display, const std::string &text)
{
    for (char c : text) {
        const bool upper = c >= 'A' && c <= 'Z';
        const KeySym keysym = c == ' ' ? XK_space : XStringToKeysym(std::string(1, upper ? char(c - 'A' + 'a') : c).c_str());
        if (keysym != NoSymbol)
            sendKey(display, keysym, upper);
    }
}

void click(Display *display, int x, int y)
{
    const Window root = DefaultRootWindow(display);
    Window child = None;
    int localX = x;
    int localY = y;
    Window target = root;
    // Down to the deepest window under the point.
    for (;;) {
        int nextX = 0;
        int nextY = 0;
        if (!XTranslateCoordinates(display, root, target, x, y, &nextX, &nextY, &child) || child == None)
            break;
        target = child;
    }
    XTranslateCoordinates(display, root, target, x, y, &localX, &localY, &child);
    XSetInputFocus(display, target, RevertToParent, CurrentTime);
    XButtonEvent event {};
    event.display = display;
    event.window = target;
    event.root = root;
    event.time = CurrentTime;
    event.x = localX;
    event.y = localY;
    event.x_root = x;
    event.y_root = y;
    event.same_screen = True;
    event.button = Button1;
    event.type = ButtonPress;
    XSendEvent(display, target, True, ButtonPressMask, reinterpret_cast<XEvent *>(&event));
    event.type = ButtonRelease;
    event.state = Button1Mask;
    XSendEvent(display, target, True, ButtonReleaseMask, reinterpret_cast<XEvent *>(&event));
    XFlush(display);
}

}

int main(int argc, char **argv)
{
    int pid = 0;
    double since = -1;
    double quietMs = 1000;
    // A box whose changes do not count (an animation that is not the program's work).
    int ignoreLeft = 0, ignoreTop = 0, ignoreRight = -1, ignoreBottom = -1;
    double timeoutMs = 60000;
    const char *shot = nullptr;
    const bool verbose = std::getenv("FRAME_WATCH_VERBOSE") != nullptr;
    std::vector<std::pair<std::string, std::string>> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) {
            std::fprintf(stderr, "%s needs a value\n", option.c_str());
            return 2;
        }
        ++i;
        if (option == "--pid")
            pid = std::atoi(value);
        else if (option == "--since")
            since = std::atof(value);
        else if (option == "--quiet-ms")
            quietMs = std::atof(value);
        else if (option == "--timeout-ms")
            timeoutMs = std::atof(value);
        else if (option == "--ignore")
            std::sscanf(value, "%d,%d,%d,%d", &ignoreLeft, &ignoreTop, &ignoreRight, &ignoreBottom);
        else if (option == "--shot")
            shot = value;
        else if (option == "--click" || option == "--type" || option == "--key")
            inputs.emplace_back(option, value);
        else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    Grabber grabber(display, root);
    Frame previous;
    if (!grabber.grab(previous))
        return 1;
    // The second frame's memory is taken (and touched) now: its page faults would otherwise hold up
    // the first grab after the input by some 10 ms.
    Frame frame = previous;

    const double cpuBefore = pid ? processCpuMs(pid) : 0;
    const double start = nowMs();
    for (const auto &[kind, value] : inputs) {
        if (kind == "--click") {
            int x = 0;
            int y = 0;
            std::sscanf(value.c_str(), "%d,%d", &x, &y);
            click(display, x, y);
        } else if (kind == "--type") {
            typeText(display, value);
        } else {
            sendKey(display, XStringToKeysym(value.c_str()), false);
        }
    }
    const double origin = since >= 0 ? since : start;

    double firstChange = -1;
    double cpuAtLastChange = -1;
    double lastChange = -1;
    int changes = 0;
    long ticks = pid ? processTicks(pid) : 0;
    double lastBusy = start;
    double ticksTaken = start;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // A change in a frame came before or during its grab: it is stamped with the grab's middle.
        const double grabStart = nowMs();
        if (!grabber.grab(frame))
            break;
        const double now = nowMs();
        const double grabbed = (grabStart + now) / 2;
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
        const auto ignored = [&] {
            return left >= ignoreLeft && top >= ignoreTop && right <= ignoreRight && bottom <= ignoreBottom;
        };
        if (changedBox(previous, frame, left, top, right, bottom) && !(right - left < 3 && bottom - top < 40)
            && !ignored()) {
            if (verbose)
                std::fprintf(stderr, "%.1f ms: %d,%d - %d,%d\n", grabbed - start, left, top, right, bottom);
            if (firstChange < 0)
                firstChange = grabbed;
            lastChange = grabbed;
            if (pid)
                cpuAtLastChange = processCpuMs(pid);
            ++changes;
        }
        std::swap(previous, frame);
        if (pid && now - ticksTaken >= 100) {
            // Busy: more than 20 ms of processor time (two clock ticks) in the last 100 ms.
            const long current = processTicks(pid);
            if (current < 0)
                break; // the process ended
            if (current - ticks > 2)
                lastBusy = now;
            ticks = current;
            ticksTaken = now;
        }
        const double settled = std::max(lastChange, lastBusy);
        if (now - std::max(settled, start) >= quietMs || now - start >= timeoutMs)
            break;
    }
    if (shot)
        writePpm(previous, shot);
    std::printf("first_ms=%.1f last_ms=%.1f busy_until_ms=%.1f changes=%d vmhwm_kib=%ld vmrss_kib=%ld cpu_ms=%.2f\n",
        firstChange < 0 ? -1.0 : firstChange - origin, lastChange < 0 ? -1.0 : lastChange - origin,
        pid ? lastBusy - origin : -1.0, changes, pid ? statusKib(pid, "VmHWM") : -1L, pid ? statusKib(pid, "VmRSS") : -1L,
        cpuBefore >= 0 && cpuAtLastChange >= 0 ? cpuAtLastChange - cpuBefore : -1.0);
    // The display closes with the process, after the grabber has let go of its memory.
    return 0;
}
