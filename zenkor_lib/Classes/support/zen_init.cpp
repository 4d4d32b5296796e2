#include "support/zen_init.h"

#include "layout/zen_layout.h"
#include "services/zen_services.h"
#include "support/zen_hooks.h"
#include "trellis/actions/action_manager.h"
#include "trellis/core/director.h"
#include "trellis/render/texture.h"

namespace {

// Set before the first step runs: the layout steps ask for the visible area, whose queries
// call zen_init again, and must not start a second initialisation.
bool initialised = false;

}  // namespace

void zen_init() {
    if (initialised) return;
    trellis::Director& director = trellis::Director::instance();
    if (director.isPurged()) return;  // teardown runs: nothing is left to initialise
    initialised = true;
    // One initialisation per engine run: a new director (a test's next driver) starts afresh.
    director.addTeardownHook([] { initialised = false; });

    // The director owns the new scheduler; what the old one ran moves over with it.
    MyScheduler* scheduler = MyScheduler::create();
    director.setScheduler(scheduler);
    scheduler->scheduleUpdate(&director.actionManager(), trellis::Scheduler::kSystemPriority,
                              false);

    __zen_init_ad();
    // The engine draws no frame statistics, so there is no display to turn off.
    trellis::Texture::setDefaultPixelFormat(trellis::PixelFormat::RGBA4444);
    zen_content_size_pos_init();
    zen_manager_send();
}

bool zen_init_has_run() {
    return initialised;
}
