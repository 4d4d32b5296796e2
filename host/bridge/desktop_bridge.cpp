/*
 * Collects the machine's values at construction, then runs a stack of panels in which only the
 * last is drawn and clicked. The show methods build a panel and hand it to push, which renders its
 * text once and stamps the time; closeTop takes it off again, after a click or when update finds
 * its time is up. drawOver also places the buttons, so a dialog must be drawn before its buttons
 * can be hit. Links chosen there go through openLink to the opener, whose child processes stay in
 * openers_ until they are reaped.
 */
#include "bridge/desktop_bridge.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "trellis/base/clock.h"
#include "trellis/base/log.h"
#include "trellis/render/frame_buffer.h"
#include "trellis/services/file_utils.h"
#include "trellis/services/settings_store.h"

extern char** environ;

namespace pomaria::host {

namespace {

constexpr const char* kTag = "DesktopBridge";
constexpr const char* kFont = "WenQuanYi Micro Hei";  // Latin and CJK glyphs
constexpr int kPadding = 24;
constexpr int kButtonHeight = 64;
constexpr int kPanelWidth = 600;

// Mixes one colour channel, adding 127 so that the division rounds to nearest. Alpha 0 gives dst
// and 255 gives src exactly; src 200 over dst 100 at alpha 128 gives 38427 / 255, so 150.
uint8_t blend(uint8_t dst, int src, int alpha) {
    return static_cast<uint8_t>((src * alpha + dst * (255 - alpha) + 127) / 255);
}

// The loop bounds clip the rectangle to the frame, so it may lie partly or wholly outside. The
// fourth byte of each pixel is left as it was.
void fillRect(trellis::FrameBuffer& f, int x0, int y0, int w, int h, int r, int g, int b, int a) {
    for (int y = std::max(y0, 0); y < std::min(y0 + h, f.height()); ++y) {
        auto* row = reinterpret_cast<uint8_t*>(f.row(y));
        for (int x = std::max(x0, 0); x < std::min(x0 + w, f.width()); ++x) {
            uint8_t* p = row + x * 4;
            p[0] = blend(p[0], r, a);
            p[1] = blend(p[1], g, a);
            p[2] = blend(p[2], b, a);
        }
    }
}

// Draws white text, taking the bitmap's alpha as coverage. Pixels outside the frame are skipped
// one by one, so a bitmap larger than the frame is simply cut off.
void drawText(trellis::FrameBuffer& f, const trellis::TextBitmap& t, int x0, int y0) {
    for (int ty = 0; ty < t.height; ++ty) {
        int y = y0 + ty;
        if (y < 0 || y >= f.height()) continue;
        auto* row = reinterpret_cast<uint8_t*>(f.row(y));
        for (int tx = 0; tx < t.width; ++tx) {
            int x = x0 + tx, a = t.alphaAt(tx, ty);
            if (x < 0 || x >= f.width() || a == 0) continue;
            uint8_t* p = row + x * 4;
            p[0] = blend(p[0], 255, a);
            p[1] = blend(p[1], 255, a);
            p[2] = blend(p[2], 255, a);
        }
    }
}

// Gives an empty string when the file cannot be read, and the whole content when it holds no
// newline.
std::string firstLine(const std::string& path) {
    auto bytes = trellis::FileUtils::readWholeFile(path);
    if (!bytes) return {};
    std::string s(bytes->begin(), bytes->end());
    s = s.substr(0, s.find('\n'));
    return s;
}

// Language and country from the locale the environment names ("zh_CN.UTF-8" gives zh, CN).
void localeParts(std::string& language, std::string& country) {
    std::string locale;
    // The first variable that is set and not empty wins, in the usual POSIX order of precedence.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    // The encoding is cut off before the comparison, so "C.UTF-8" also counts as "C" and becomes
    // en_US.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") locale = "en_US";
    size_t sep = locale.find('_');
    language = locale.substr(0, sep);
    // A bare "fr" gives the language fr and an empty country.
    country = sep == std::string::npos ? "" : locale.substr(sep + 1);
}

bool isInstallId(const std::string& id) {
    return id.size() == 32 && std::all_of(id.begin(), id.end(), [](char c) {
               // isxdigit is undefined for negative values, which a plain char can hold, hence the
               // cast.
               return std::isxdigit(static_cast<unsigned char>(c));
           });
}

// Returns the stored id when it is well formed; a missing or malformed one is replaced. Four
// random values of eight hex digits each, zero-padded, make the 32 characters isInstallId asks
// for.
std::string installId() {
    auto& store = trellis::SettingsStore::shared();
    std::string id = store.getString(DesktopBridge::kInstallIdKey);
    if (isInstallId(id)) return id;
    std::random_device random;
    id.clear();
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
        id += part;
    }
    store.setString(DesktopBridge::kInstallIdKey, id);
    store.flush();
    return id;
}

}  // namespace

bool openWithSystem(const std::string& link, std::vector<pid_t>& children) {
    if (!isOpenableLink(link)) {
        trellis::logErrorf(kTag, "not opening %s: only http and https links open", link.c_str());
        return false;
    }
    std::string program = "xdg-open";
    // The link is an argument of its own and no shell parses it, so characters such as & or ; in
    // it have no special meaning.
    char* argv[] = {program.data(), const_cast<char*>(link.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        trellis::logErrorf(kTag, "cannot start %s for %s", program.c_str(), link.c_str());
        return false;
    }
    // True means only that the process started; its exit status is not looked at. The caller must
    // wait for the child later, or it stays a zombie.
    children.push_back(pid);
    return true;
}

DesktopBridge::DesktopBridge() {
    utsname u{};
    uname(&u);
    std::string vendor = firstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    char exe[4096] = {};
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    // readlink adds no terminator and returns -1 on failure, so the string is built from the
    // returned length.
    std::string exeName = n > 0 ? std::string(exe, static_cast<size_t>(n)) : "pomaria";
    device_.appId = "org.pomaria.game";
    device_.deviceId = installId();
    device_.appVersionName = POMARIA_VERSION;
    device_.appTitle = "Pomaria";
    device_.osType = u.sysname;
    device_.osVersion = u.release;
    device_.modelType = u.machine;
    device_.manufacturer = vendor.empty() ? "unknown" : vendor;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    device_.exeFile = exeName.substr(exeName.rfind('/') + 1);  // the name only, not the home folder
    localeParts(device_.language, device_.country);
    refreshClockValues();
    // The lambda holds this, because the started children are collected in this object's openers_.
    opener_ = [this](const std::string& link) { return openWithSystem(link, openers_); };
}

DesktopBridge::~DesktopBridge() {
    // WNOHANG keeps shutdown from waiting for an opener that is still running.
    for (pid_t pid : openers_) waitpid(pid, nullptr, WNOHANG);
}

void DesktopBridge::refreshClockValues() {
    std::time_t now = static_cast<std::time_t>(trellis::timeOfDayMicros() / 1000000);
    std::tm local{};
    localtime_r(&now, &local);
    static const char* kWeekDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    device_.localeDate = text;
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    device_.localeTime = text;
    device_.localeWeekDay = kWeekDays[local.tm_wday % 7];
    // tm_gmtoff is in seconds east of UTC: 19800 gives "330", and zones west of it give negative
    // minutes.
    device_.timezoneInMinutes = std::to_string(local.tm_gmtoff / 60);
}

void DesktopBridge::update() {
    refreshClockValues();
    openers_.erase(std::remove_if(openers_.begin(), openers_.end(),
                                  [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                   openers_.end());
    if (panels_.empty()) return;
    const Panel& top = panels_.back();
    // Only a card without buttons times out; a dialog stays until it is answered. The time counts
    // from push, even while another panel covers the card.
    if (top.buttons.empty() && top.shownAt >= 0 &&
        trellis::engineClock().now() - top.shownAt >= kInterstitialSeconds)
        closeTop();
}

void DesktopBridge::push(Panel panel) {
    trellis::SystemTextStyle style;
    style.fontName = kFont;
    style.pixelSize = 28.f;
    // Text wraps at 600 - 48 = 552 pixels, which leaves the padding free on both sides of the
    // panel.
    style.boxWidth = kPanelWidth - 2 * kPadding;
    style.align = trellis::TextAlign::Center;
    panel.bitmap = fonts_.render(panel.text, style, trellis::TextBitmapFormat::Alpha8);
    panel.shownAt = trellis::engineClock().now();
    panels_.push_back(std::move(panel));
}

void DesktopBridge::closeTop() {
    if (panels_.empty()) return;
    // The flag is read before the pop destroys the panel, and the game resumes only once the panel
    // is off the stack.
    bool resume = panels_.back().resumeOnClose;
    panels_.pop_back();
    if (resume) ZenAdmobNative::resumeGame();
}

void DesktopBridge::openLink(const std::string& link) {
    if (!isOpenableLink(link)) {
        trellis::logErrorf(kTag, "not opening %s: only http and https links open", link.c_str());
        return;
    }
    // The link is checked before this call, so an opener set through setLinkOpener also gets only
    // links that pass.
    if (opener_) opener_(link);
}

bool DesktopBridge::click(float x, float y) {
    if (panels_.empty()) return false;
    Panel& top = panels_.back();
    if (top.buttons.empty()) {
        closeTop();
        return true;
    }
    for (const Button& b : top.buttons) {
        // The right and bottom edges are outside the button. Before the first draw width and
        // height are 0, so nothing matches.
        if (x < b.x || x >= b.x + b.w || y < b.y || y >= b.y + b.h) continue;
        // A copy is needed because closeTop destroys the panel, and b with it. An action may also
        // put up a new panel, which then stays on top.
        std::function<void()> action = b.action;  // the panel goes before the action runs
        closeTop();
        if (action) action();
        return true;
    }
    return true;  // a dialog takes every click while it is up
}

std::vector<std::string> DesktopBridge::buttons() const {
    std::vector<std::string> out;
    if (!panels_.empty())
        for (const Button& b : panels_.back().buttons) out.push_back(b.label);
    return out;
}

bool DesktopBridge::buttonRect(size_t i, int rect[4]) const {
    if (panels_.empty() || i >= panels_.back().buttons.size()) return false;
    const Button& b = panels_.back().buttons[i];
    rect[0] = b.x;
    rect[1] = b.y;
    rect[2] = b.w;
    rect[3] = b.h;
    // A width of 0 means the button has not been laid out yet, so the numbers in rect do not
    // count.
    return b.w > 0;
}

void DesktopBridge::drawOver(trellis::FrameBuffer& frame) {
    if (panels_.empty()) return;
    Panel& top = panels_.back();
    if (top.buttons.empty()) {  // a full-screen card
        fillRect(frame, 0, 0, frame.width(), frame.height(), 16, 20, 40, 240);
        drawText(frame, top.bitmap, (frame.width() - top.bitmap.width) / 2,
                 (frame.height() - top.bitmap.height) / 2);
        return;
    }
    int w = std::min(frame.width(), kPanelWidth);
    // Three paddings: above the text, between text and buttons, and below the buttons.
    int h = std::min(frame.height(), top.bitmap.height + 3 * kPadding + kButtonHeight);
    int x = (frame.width() - w) / 2, y = (frame.height() - h) / 2;
    fillRect(frame, 0, 0, frame.width(), frame.height(), 0, 0, 0, 120);
    fillRect(frame, x, y, w, h, 20, 24, 36, 235);
    drawText(frame, top.bitmap, x + (w - top.bitmap.width) / 2, y + kPadding);
    int count = static_cast<int>(top.buttons.size());
    // count is at least 1, since cards have returned above. With w = 600 and two buttons, bw is
    // (600 - 72) / 2 = 264; in a 720-pixel frame they start at x 84 and 372.
    int bw = (w - kPadding * (count + 1)) / count;
    trellis::SystemTextStyle style;
    style.fontName = kFont;
    style.pixelSize = 24.f;
    for (int i = 0; i < count; ++i) {
        Button& b = top.buttons[static_cast<size_t>(i)];
        // The place is stored in the panel itself, for click and buttonRect to use until the next
        // draw.
        b.x = x + kPadding + i * (bw + kPadding);
        b.y = y + h - kPadding - kButtonHeight;
        b.w = bw;
        b.h = kButtonHeight;
        fillRect(frame, b.x, b.y, b.w, b.h, 70, 120, 200, 255);
        trellis::TextBitmap label =
            fonts_.render(b.label, style, trellis::TextBitmapFormat::Alpha8);
        drawText(frame, label, b.x + (b.w - label.width) / 2, b.y + (b.h - label.height) / 2);
    }
}

void DesktopBridge::showAd(const std::string& title, const std::string& text,
                           const std::string& link, const std::string& yes, const std::string& no) {
    Panel p;
    p.text = title + "\n\n" + text;
    // link is captured by value, because the button is clicked long after this call has returned.
    p.buttons.push_back({yes.empty() ? "OK" : yes, [this, link] { openLink(link); }});
    // A null action makes a button that only closes the panel.
    p.buttons.push_back({no.empty() ? "No" : no, nullptr});
    push(std::move(p));
}

void DesktopBridge::showRate(const std::string& name, const std::string& link) {
    Panel p;
    p.text = "Enjoying " + name + "?\n\nPlease rate it in the store.";
    p.buttons.push_back({"Rate", [this, link] { openLink(link); }});
    p.buttons.push_back({"Later", nullptr});
    // Unlike "Later", which only closes the prompt, this also calls neverRate.
    p.buttons.push_back({"Never", [] { ZenAdmobNative::neverRate(); }});
    push(std::move(p));
}

bool DesktopBridge::showInterstitial(const std::string& network) {
    Panel p;
    p.text = "Advertisement (" + network + ")\n\nClick to close";
    // Makes closeTop resume the game whether a click or the timer closes the card. The call itself
    // returns at once, with the card still up.
    p.resumeOnClose = true;
    push(std::move(p));
    trellis::logErrorf(kTag, "interstitial of %s shown", network.c_str());
    return true;
}

// The panel has no buttons, so it is a full-screen card with the same time limit as an
// interstitial, but closing it does not call resumeGame.
void DesktopBridge::showMoreApps() {
    Panel p;
    p.text = "More games\n\nClick to close";
    push(std::move(p));
    trellis::logError(kTag, "more-apps wall shown");
}

}  // namespace pomaria::host
