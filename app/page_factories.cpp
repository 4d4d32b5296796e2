// The three factories of every page class: __scene1 builds a new page in its scene, zen_clone
// is what the scene stack stores and calls again, and __scene2 (the map, the result and the
// out-of-moves page) is the launch form with a source site.
#include "app/page_factory.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_Pause.h"
#include "pages/Page_calculation.h"
#include "pages/Page_help.h"
#include "pages/Page_level.h"
#include "pages/Page_main.h"
#include "pages/Page_store.h"
#include "pages/Page_unlock.h"
#include "pages/play/Page_play.h"

#define ZEN_PAGE_FACTORIES(P)                              \
    ZenScene* P::__scene1() {                              \
        return zen_build_page_scene<P>(#P, &P::zen_clone); \
    }                                                      \
    ZenScene* P::zen_clone() {                             \
        return P::__scene1();                              \
    }

#define ZEN_PAGE_LAUNCH_FACTORY(P)                               \
    ZenScene* P::__scene2(const char* file, int line) {          \
        return zen_launch_page_scene(file, line, &P::zen_clone); \
    }

ZEN_PAGE_FACTORIES(Page_main)
ZEN_PAGE_FACTORIES(Page_help)
ZEN_PAGE_FACTORIES(Page_level)
ZEN_PAGE_FACTORIES(Page_Initin)
ZEN_PAGE_FACTORIES(Page_play)
ZEN_PAGE_FACTORIES(Page_Pause)
ZEN_PAGE_FACTORIES(Page_calculation)
ZEN_PAGE_FACTORIES(Page_Life)
ZEN_PAGE_FACTORIES(Page_store)
ZEN_PAGE_FACTORIES(Page_unlock)

ZEN_PAGE_LAUNCH_FACTORY(Page_level)
ZEN_PAGE_LAUNCH_FACTORY(Page_calculation)
ZEN_PAGE_LAUNCH_FACTORY(Page_Life)
