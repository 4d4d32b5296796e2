/*
 * Forwards the foreground event to the ad code; the background hook is empty.
 */
#include "services/zen_app_events.h"

#include "services/zen_ad.h"

void __doMyBGEvent() {}

void __doMyFGEvent() {
    __zen_show_my_multi_ad();
}
