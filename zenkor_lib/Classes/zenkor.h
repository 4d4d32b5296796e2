// The framework's public surface: a game includes this one header.
#pragma once

// Support library: random numbers, clocks, base64, storage, text encodings, diagnostics,
// exit hooks and engine hooks.
#include "support/zen_action_check.h"
#include "support/zen_actions.h"
#include "support/zen_base64.h"
#include "support/zen_data.h"
#include "support/zen_datetime.h"
#include "support/zen_diag.h"
#include "support/zen_encoding.h"
#include "support/zen_hooks.h"
#include "support/zen_init.h"
#include "support/zen_overlays.h"
#include "support/zen_random.h"
#include "support/zen_scramble.h"
#include "support/zen_string.h"

// Scene stack and slide transitions.
#include "scene/ZenScene.h"
#include "scene/ZenTransitionSlideIn.h"
#include "scene/Zen_LaunchScene.h"

// Layout and resources.
#include "layout/ZenLayerRect.h"
#include "layout/ZenScissorStack.h"
#include "layout/zen_file_path.h"
#include "layout/zen_layout.h"
#include "layout/zen_particle_cache.h"
#include "layout/zen_plist.h"
#include "layout/zen_resource_file_cache.h"
#include "layout/zen_screen.h"

// Widgets: buttons, multi-state sprites, the scroll view and the paged scroll layer.
#include "ZenScrollLayer.h"
#include "scene/ZenMenu.h"
#include "scene/ZenMenuLayout.h"
#include "scene/ZenScrollView.h"
#include "scene/ZenSprite.h"

// Host services.
#include "services/zen_services.h"

// Puzzle kit.
#include "puzzle/FlowBoard.h"
#include "puzzle/UnblockBoard.h"
