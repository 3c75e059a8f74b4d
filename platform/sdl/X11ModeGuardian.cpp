#include "platform/sdl/X11ModeGuardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include "platform/Clock.h"

namespace platform::sdl::x11 {

namespace {

constexpr char kWatching = 'W';
constexpr char kNoRandr = 'X';  // the server has no RandR: no mode to note, nor to switch
constexpr char kRestored = 'R';
constexpr char kNoteAgain = 'N';  // the desktop's set-up is the one shown now
constexpr char kPutBack = 'P';    // put the noted set-up back now, and keep watching
constexpr int kWatchPatienceMs = 3000;
// How long the program's end waits for the guardian to leave.
constexpr std::int64_t kLeavePatienceNs = 1'000'000'000;

struct CrtcState {
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
};

struct ScreenState {
    int width = 0, height = 0, mmWidth = 0, mmHeight = 0;
    std::vector<CrtcState> crtcs;
};

extern "C" int Quiet(::Display*, XErrorEvent*) {
    return 0;
}

extern "C" int Gone(::Display*) {
    _exit(0);
}

bool HasRandr(::Display* d) {
    int opcode = 0, event = 0, error = 0;
    return XQueryExtension(d, "RANDR", &opcode, &event, &error);
}

bool Note(::Display* d, ScreenState& state) {
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return false;
    state.width = DisplayWidth(d, screen);
    state.height = DisplayHeight(d, screen);
    state.mmWidth = DisplayWidthMM(d, screen);
    state.mmHeight = DisplayHeightMM(d, screen);
    for (int i = 0; i < res->ncrtc; ++i) {
        XRRCrtcInfo* info = XRRGetCrtcInfo(d, res, res->crtcs[i]);
        if (!info) continue;
        state.crtcs.push_back({res->crtcs[i],
                               info->mode,
                               info->x,
                               info->y,
                               info->rotation,
                               {info->outputs, info->outputs + info->noutput}});
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    return true;
}

void PutBack(::Display* d, ScreenState& state) {
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XGrabServer(d);
    XRRScreenResources* res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) {
        XUngrabServer(d);
        return;
    }
    const bool resize =
        DisplayWidth(d, screen) != state.width || DisplayHeight(d, screen) != state.height;
    // A screen grown for the program's mode is shrunk once the outputs fit it again; one
    // shrunk is grown first so they do.
    const bool growFirst =
        DisplayWidth(d, screen) < state.width || DisplayHeight(d, screen) < state.height;
    if (resize && growFirst)
        XRRSetScreenSize(d, root, state.width, state.height, state.mmWidth, state.mmHeight);
    for (CrtcState& c : state.crtcs) {
        XRRCrtcInfo* now = XRRGetCrtcInfo(d, res, c.crtc);
        if (!now) continue;
        const bool same =
            now->mode == c.mode && now->x == c.x && now->y == c.y && now->rotation == c.rotation;
        XRRFreeCrtcInfo(now);
        if (same) continue;
        XRRSetCrtcConfig(d, res, c.crtc, CurrentTime, c.x, c.y, c.mode, c.rotation,
                         c.outputs.data(), static_cast<int>(c.outputs.size()));
    }
    if (resize && !growFirst)
        XRRSetScreenSize(d, root, state.width, state.height, state.mmWidth, state.mmHeight);
    XRRFreeScreenResources(res);
    XUngrabServer(d);
    XSync(d, False);
}

[[noreturn]] void Guard(int control) {
    // A session of its own: a kill of the program's whole group (timeout -s KILL, a job
    // control kill) must leave the guardian to put the mode back.
    setsid();
    // A request to end meant for the program must not end its guardian; the program's end
    // does.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_IGN);
    const int null = open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
    // Only the socket stays open: a held X connection, socket or terminal of the program
    // would outlive it.
    if (control != 3) {
        dup2(control, 3);
        close(control);
    }
    close_range(4, ~0U, 0);
    XSetErrorHandler(Quiet);
    XSetIOErrorHandler(Gone);

    ScreenState state;
    ::Display* d = XOpenDisplay(nullptr);
    const bool randr = d && HasRandr(d);
    const bool noted = randr && Note(d, state);
    if (d) XCloseDisplay(d);
    // Without a word the server was not reached (SDL will say why), or its set-up not read.
    if (noted || (d && !randr)) {
        const char first = noted ? kWatching : kNoRandr;
        while (send(3, &first, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    if (!noted) _exit(0);

    char last = 0;
    for (;;) {
        char buffer[16];
        const ssize_t n = read(3, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            last = buffer[i];
            if (last != kNoteAgain && last != kPutBack) continue;
            if ((d = XOpenDisplay(nullptr))) {
                if (last == kNoteAgain) {
                    ScreenState now;
                    if (Note(d, now)) state = std::move(now);
                } else {
                    PutBack(d, state);
                }
                XCloseDisplay(d);
            }
            // The program waits for this before it goes on.
            while (send(3, &last, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
            }
        }
    }
    if (last == kRestored) _exit(0);
    d = XOpenDisplay(nullptr);
    if (!d) _exit(0);  // the server went with the program
    PutBack(d, state);
    XCloseDisplay(d);
    _exit(0);
}

}  // namespace

ModeGuardian::~ModeGuardian() {
    Close(0);
}

int ModeGuardian::Start() {
    if (pid_ > 0) return 0;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return 0;
    // A socket, not a pipe: the word to a guardian that has already left (it found no X
    // server) must not raise SIGPIPE in the program.
    int control[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return errno;
    const pid_t pid = fork();
    if (pid == 0) {
        close(control[1]);
        Guard(control[0]);
    }
    const int forkError = errno;
    close(control[0]);
    if (pid < 0) {
        close(control[1]);
        return forkError;
    }
    pid_ = pid;
    control_ = control[1];
    asked_ = watching_ = false;
    return 0;
}

bool ModeGuardian::AwaitWatch() {
    if (asked_ || pid_ <= 0) return watching_;
    asked_ = true;
    pollfd p{control_, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, kWatchPatienceMs)) < 0 && errno == EINTR) {
    }
    char word = 0;
    if (ready > 0 && recv(control_, &word, 1, 0) == 1) {
        watching_ = word == kWatching;
        noRandr_ = word == kNoRandr;
    }
    return watching_;
}

bool ModeGuardian::Ask(char word) {
    if (pid_ <= 0 || !watching_) return false;
    while (send(control_, &word, 1, MSG_NOSIGNAL) < 0) {
        if (errno != EINTR) return false;
    }
    pollfd p{control_, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, kWatchPatienceMs)) < 0 && errno == EINTR) {
    }
    char answer = 0;
    return ready > 0 && recv(control_, &answer, 1, 0) == 1 && answer == word;
}

bool ModeGuardian::NoteAgain() {
    return Ask(kNoteAgain);
}

bool ModeGuardian::PutBack() {
    return Ask(kPutBack);
}

void ModeGuardian::Release() {
    Close(kRestored);
}

void ModeGuardian::Close(char word) {
    if (pid_ <= 0) return;
    if (word) {
        while (send(control_, &word, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
        }
    }
    close(control_);
    control_ = -1;
    // It leaves at once after the word; without it, once the set-up is put back. One that
    // was stopped is not waited for: continued, it reads the word all the same, and the
    // process that inherits it reaps it.
    const std::int64_t until = MonotonicNs() + kLeavePatienceNs;
    const timespec step{0, 2'000'000};
    while (waitpid(pid_, nullptr, WNOHANG) == 0 && MonotonicNs() < until) nanosleep(&step, nullptr);
    pid_ = -1;
    asked_ = watching_ = false;
}

bool ModeGuardian::RandrMissing() const {
    return noRandr_;
}

}  // namespace platform::sdl::x11
