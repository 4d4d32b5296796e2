// The desktop host's bridge: the machine's real device values, an install id made once at
// random and kept in the settings store (never a hardware id), and the promotion dialog, the
// rate prompt and the interstitials drawn over the game's frame as in-game panels. None of them
// blocks the frame loop; while one is up it takes the clicks. An interstitial is a full-screen
// card that closes on a click or after kInterstitialSeconds and then resumes the director.
// Links are opened only when http or https, as one argument to the system's opener.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/host_bridge.h"
#include "trellis/text/system_font.h"

namespace trellis {
class FrameBuffer;
}

namespace pomaria::host {

class DesktopBridge final : public HostBridge {
public:
    /// Seconds an interstitial card stays when nobody clicks it.
    static constexpr double kInterstitialSeconds = 5.0;
    /// The settings key of the install id.
    static constexpr const char* kInstallIdKey = "install_id";
    /// Opens a link outside the game; true when it was handed over.
    using LinkOpener = std::function<bool(const std::string& link)>;

    /// Reads the device values and the install id (made and stored on the first run).
    DesktopBridge();
    ~DesktopBridge() override;

    /// Replaces what opens links (the system's opener by default).
    void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }
    /// Closes the card whose time is up (engine clock) and reaps finished openers; once a frame.
    void update();
    /// A click at a frame pixel; true when a panel took it.
    bool click(float x, float y);
    /// True while a panel is up.
    bool busy() const { return !panels_.empty(); }
    /// Draws the top panel over frame.
    void drawOver(trellis::FrameBuffer& frame);
    /// The labels of the top panel's buttons (empty for a card or when nothing is up).
    std::vector<std::string> buttons() const;
    /// Where the top panel's button i lies: x, y, width, height in frame pixels (after a draw).
    bool buttonRect(size_t i, int rect[4]) const;

    /// The current date, time, weekday and time zone of the machine, for the getters.
    void refreshClockValues();

protected:
    void showAd(const std::string& title, const std::string& text, const std::string& link,
                const std::string& yes, const std::string& no) override;
    void showRate(const std::string& name, const std::string& link) override;
    bool showInterstitial(const std::string& network) override;
    void showMoreApps() override;

private:
    struct Button {
        std::string label;
        std::function<void()> action;
        int x = 0, y = 0, w = 0, h = 0;  // frame pixels, set when drawn
    };
    struct Panel {
        std::string text;
        std::vector<Button> buttons;  // none: a full-screen card closed by any click
        bool resumeOnClose = false;
        double shownAt = -1.0;  // engine seconds when it was put up
        trellis::TextBitmap bitmap;
    };
    void push(Panel panel);
    void closeTop();
    void openLink(const std::string& link);

    std::vector<Panel> panels_;  // the last one is on top
    LinkOpener opener_;
    std::vector<pid_t> openers_;  // children still to reap
    trellis::SystemFontRenderer fonts_;
};

/// Starts the system's opener ("xdg-open") for a link without a shell; false when the link is
/// not http or https or the opener could not start. The child goes into children for reaping.
bool openWithSystem(const std::string& link, std::vector<pid_t>& children);

}  // namespace pomaria::host
