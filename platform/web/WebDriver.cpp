/*
 * Shows frames on a page's canvas and takes clicks, time and files from the page through the web_
 * functions. A presented frame is converted into rgba_, and the areas the canvas lacks gather in
 * unshown_ until PutUnshown sends them. That happens at once while the tab is visible, or from
 * Track when it becomes visible again, which is why Poll and WaitForEvent both call Track.
 * DoCreateWindow must have succeeded before Track does anything, and DoSetDisplayMode sets the
 * size that presented frames must match.
 */
#include "platform/web/WebDriver.h"

#include <emscripten.h>

#include "platform/Clock.h"
#include "platform/ErrorLine.h"

// The page's side, in driver.js.
extern "C" {
int web_open();
void web_close();
void web_set_size(int width, int height);
int web_hidden();
int web_take_click();
int web_frame_due();
void web_wait_frame();
int web_something_new(int seenHidden);
void web_wait_event(int timeoutMs);
void web_put(const std::uint32_t* rgba, int x, int y, int width, int height);
void web_presented(double convertAndPutMs);
int web_page_folder(char* out, int size);
int web_fetch(const char* url, double maxBytes, double* size, char* detail, int detailSize);
void web_fetched(std::uint8_t* to);
void web_report(const char* line);
void web_note(const char* name, const char* line);
}

namespace platform::web {

namespace {

// The alpha bits of a pixel whose red is the lowest byte; in little-endian memory the bytes then
// run red, green, blue, alpha.
constexpr std::uint32_t kOpaque = 0xFF000000;

}  // namespace

WebDriver::~WebDriver() {
    // The flag is set only after web_open has succeeded, so a page without the canvas is not asked
    // to close anything.
    if (windowCreated_) web_close();
}

void WebDriver::DoCreateWindow(const WindowDesc& desc) {
    if (!web_open()) throw DriverError("the page has no canvas with the id \"screen\"");
    windowCreated_ = true;
    caption_ = desc.caption;
    activity_.Update({.shown = false, .minimised = web_hidden() != 0, .focused = true});
}

void WebDriver::DoShowWindow() {
    activity_.SetShown(true);
}

void WebDriver::DoSetDisplayMode(int width, int height, int) {
    width_ = width;
    height_ = height;
    web_set_size(width, height);
    // Starts the new mode as opaque black and drops the old picture. The width is widened before
    // multiplying, so the product is not computed in int.
    rgba_.assign(static_cast<std::size_t>(width) * height, kOpaque);
    unshown_.AddWhole();
}

// Does no clipping: the caller passes a rectangle inside both the frame and rgba_. In a canvas 640
// wide, a rectangle at left 10 and top 2 starts at index 2 * 640 + 10 = 1290.
void WebDriver::Convert(const FrameView& frame, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* to = rgba_.data() + static_cast<std::ptrdiff_t>(y) * width_ + r.left;
        widen_.Row(to, frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + r.left,
                   r.Width());
        // The widener is given masks for red, green and blue only, so alpha is added here; with
        // alpha 0 the canvas would show nothing of the pixel.
        for (int x = 0; x < r.Width(); ++x) to[x] |= kOpaque;
    }
}

void WebDriver::PutUnshown() {
    if (unshown_.Whole())
        web_put(rgba_.data(), 0, 0, width_, height_);
    else
        for (const Rect& r : unshown_.Rects())
            web_put(rgba_.data(), r.left, r.top, r.Width(), r.Height());
    unshown_.Clear();
}

void WebDriver::DoPresent(const FrameView& frame, const PresentOptions& options) {
    // The canvas keeps the size of the last mode, also once the mode has been given back.
    if (frame.width != width_ || frame.height != height_)
        throw DriverError("Present: the frame is not of the canvas's size");
    // Nothing below fails: the frame is shown or kept.
    ++presents_;
    // A frame that changed nothing costs its wait and its count, no clock reads or puts.
    const bool changed = !options.partial || !options.changed.empty();
    const double start = changed ? emscripten_get_now() : 0;
    if (!options.partial) {
        Convert(frame, {0, 0, width_, height_});
        unshown_.AddWhole();
    } else {
        for (const Rect& r : options.changed) {
            // Convert writes wherever it is told, so a rectangle reaching past the canvas is cut
            // to it first.
            const Rect clipped = Clip(r, width_, height_);
            if (clipped.Empty()) continue;
            Convert(frame, clipped);
            unshown_.Add(clipped);
        }
    }
    // Away, the frame is kept and put when the tab is shown again.
    if (!Active()) return;
    // Read before the wait, so the time reported to the page covers converting and putting but not
    // idling for the animation frame.
    double spentMs = changed ? emscripten_get_now() - start : 0;
    // A hidden tab gets no animation frames, so waiting for one there could hold the program until
    // the tab is shown.
    if (options.waitForRefresh && web_frame_due() && !web_hidden()) web_wait_frame();
    // The tab may have been hidden while the frame waited.
    if (web_hidden()) return;
    if (!unshown_.Empty()) {
        const double putStart = emscripten_get_now();
        PutUnshown();
        spentMs += emscripten_get_now() - putStart;
    }
    web_presented(spentMs);
}

bool WebDriver::PresentPending() const {
    return web_frame_due() != 0;
}

void WebDriver::Track() {
    if (!windowCreated_) return;
    // Won is the turn from away to active. Frames presented in between were only converted, so
    // what they changed is put now.
    if (activity_.SetMinimised(web_hidden() != 0) == Activity::Turn::Won && !unshown_.Empty()) {
        PutUnshown();
        web_presented(0);
    }
}

bool WebDriver::Poll(Event& event) {
    Track();
    if (!web_take_click()) return false;
    event = Event::Click;
    return true;
}

void WebDriver::WaitForEvent(int timeoutMs) {
    // Asks first whether a click or a change of visibility has already come, since a wait begun
    // after it could last the whole time-out. The page compares against the state last seen here.
    if (!web_something_new(activity_.State().minimised)) web_wait_event(timeoutMs);
    Track();
}

std::uint32_t WebDriver::TicksMs() {
    return TicksFromNs(static_cast<std::int64_t>(emscripten_get_now() * 1e6));
}

std::string WebDriver::ProgramDirectory() const {
    char folder[2048];
    if (!web_page_folder(folder, sizeof folder))
        throw DriverError("the page's address is too long to make a folder of");
    return folder;
}

std::vector<std::uint8_t> WebDriver::ReadFile(const std::string& path, std::size_t maxBytes) {
    char detail[256] = "";
    double size = 0;
    // The fetch comes in two steps: this call yields a result code and the size, and web_fetched
    // then copies the bytes into a buffer of that size. Codes other than 0, 1 and 2 are reported
    // as an access error.
    switch (web_fetch(path.c_str(), static_cast<double>(maxBytes), &size, detail, sizeof detail)) {
        case 0:
            break;
        case 1:
            throw FileError(FileError::Kind::NotFound, path, detail);
        case 2:
            throw FileError(FileError::Kind::TooLarge, path, detail);
        default:
            throw FileError(FileError::Kind::Access, path, detail);
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    web_fetched(data.data());
    return data;
}

void WebDriver::ReportError(const std::string& line, Report) {
    web_report(line.c_str());
}

void WebDriver::PictureRead(const std::string& path, const Error& failure) {
    // Without a slash, rfind gives npos and adding 1 wraps to 0, so the whole path is the name;
    // "a/b.bmp" gives "b.bmp".
    const std::string name = path.substr(path.rfind('/') + 1);
    // An error number of 0 means the picture was read, and the empty line tells the page so.
    const std::string line =
        failure.Number() ? ErrorLine(caption_, Report::Failure, failure.Number(), failure.what())
                         : "";
    web_note(name.c_str(), line.c_str());
}

}  // namespace platform::web
