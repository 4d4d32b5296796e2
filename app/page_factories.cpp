// The factories of the pages the map and the shop open that are built elsewhere: __scene1
// builds a new page in its scene, zen_clone is what the scene stack stores and calls again.
#include "app/page_factory.h"
#include "pages/Page_Initin.h"
#include "pages/Page_Life.h"
#include "pages/Page_help.h"

#define ZEN_PAGE_FACTORIES(P)                              \
    ZenScene* P::__scene1() {                              \
        return zen_build_page_scene<P>(#P, &P::zen_clone); \
    }                                                      \
    ZenScene* P::zen_clone() {                             \
        return P::__scene1();                              \
    }

ZEN_PAGE_FACTORIES(Page_help)
ZEN_PAGE_FACTORIES(Page_Initin)
ZEN_PAGE_FACTORIES(Page_Life)

ZenScene* Page_Life::__scene2(const char* file, int line) {
    return zen_launch_page_scene(file, line, &Page_Life::zen_clone);
}
