#include "app/AppDelegate.h"

#include "app/PageData.h"
#include "layout/zen_plist.h"
#include "pages/Page_main.h"
#include "scene/ZenScene.h"
#include "services/zen_services.h"
#include "support/zen_diag.h"
#include "support/zen_init.h"
#include "trellis/core/director.h"
#include "trellis/services/audio_engine.h"

namespace {

constexpr const char* kGameName = "Pomaria";
constexpr const char* kStoreLink = "https://play.google.com/store/apps/details?id=org.pomaria.game";
// Scrambled (zenBase64Encode) forms of the ad id, its signature and the analytics key; the
// host may override each from its configuration file.
constexpr const char* kAdmobId = "cHVIg5mgZK66roCKkZifpq20u8LJ0Nfe5ezz+QEIDxYdJCsyOUA=";
constexpr const char* kAdmobSign = "fYOIg5uZmGupscbF1dffo/Dt8gD6FBwgGg==";
constexpr const char* kRunDataKey = "fYOIg5uZmGumurTG2tzY2fCx9vcS";

}  // namespace

void zen_callback() {
    zen_set_share_url_android(kGameName, kStoreLink);
    zen_set_android_admob(kAdmobId, kAdmobSign);
    zen_set_iphone_admob(kAdmobId, kAdmobSign);
    zen_set_collect_run_data_android(kRunDataKey);
    zen_set_collect_run_data_iphone(kRunDataKey);
}

AppDelegate::AppDelegate() {
    // Registered before anything runs: the host bridge may need a setting before the launch.
    zen_set_config_callback(&zen_callback);
}

AppDelegate::~AppDelegate() {
    trellis::audioEngine().end();
}

bool AppDelegate::applicationDidFinishLaunching() {
    trellis::Director& director = trellis::Director::instance();
    // The host has handed the director its frame; the canvas covers it keeping its aspect.
    director.setDesignResolution({768.f, 1280.f}, trellis::ResolutionPolicy::NoBorder);
    // The engine draws no frame statistics, so there is no display to turn off.

    // Sheets first: every page names its pictures by frame name.
    for (const char* sheet : kSheets) zen_reg_plist(sheet, -1, -1);
    // The first access loads the stored record (or resets it) and writes it straight back.
    PageData::save();
    zen_init();
    g_last_scene_created_file = nullptr;
    g_last_scene_created_fileline = 0;
    zen_show_version(2, 140);
    director.runWithScene(zen_get_launch_scene(&Page_main::zen_clone));
    return true;
}

void AppDelegate::applicationDidEnterBackground() {
    trellis::Director::instance().stopAnimation();
    trellis::AudioEngine& audio = trellis::audioEngine();
    if (audio.isBackgroundMusicPlaying()) audio.pauseBackgroundMusic();
    __doMyBGEvent();
}

void AppDelegate::applicationWillEnterForeground() {
    trellis::Director::instance().startAnimation();
    trellis::audioEngine().resumeBackgroundMusic();
    __doMyFGEvent();
}
