/*
 * Finds action objects that turn up more than once between two scheduler updates and reports them.
 * checkAction first walks the tree into a seen set and a repeated set shared by all calls, then,
 * if there are repeats, walks it again to log an indented tree. update empties both sets, so the
 * instance has to stay scheduled. The sets hold plain pointers and keep no action alive.
 */
#include "support/zen_action_check.h"

#include <cinttypes>
#include <string>

#include "support/zen_diag.h"
#include "trellis/actions/interval_actions.h"
#include "trellis/core/director.h"
#include "trellis/core/scheduler.h"

namespace {

// Deeper levels share the indent of level 30, 120 spaces, which bounds the line length; the walk
// itself goes on.
constexpr int kMaxIndentLevels = 30;

// GBK texts of the report (the comment gives each).
constexpr const char* kRepeatedAt =
    "%s(%d):\xD3\xD0\xD6\xD8\xB8\xB4\xCA\xB9\xD3\xC3\xB5\xC4\n";  // "有重复使用的"
constexpr const char* kTreeHeader =
    "=================\xCA\xE4\xB3\xF6 Action \xBD\xE1\xB9\xB9=====================\n";  // "输出
                                                                                         // Action
                                                                                         // 结构"
constexpr const char* kTreeFooter =
    "=================  \xCA\xE4\xB3\xF6    \xCD\xEA\xB1\xCF  =====================\n";  // "输出
                                                                                         // 完毕"
constexpr const char* kRepeatedMark = "(\xD6\xD8\xB8\xB4)\n";  // "(重复)"
constexpr const char* kRepeatedMessage =  // "出错，Action重复，请参考LOG输出"
    "\xB3\xF6\xB4\xED\xA3\xAC"
    "Action\xD6\xD8\xB8\xB4\xA3\xAC\xC7\xEB\xB2\xCE\xBF\xBCLOG\xCA\xE4\xB3\xF6";

// The actions an action runs inside itself (sequences, spawns, repeats), for the walk.
template <class Visit>
void forEachChild(const trellis::Action* action, Visit visit) {
    // An action of a type not tested here counts as a leaf, so a new container type needs its own
    // branch.
    if (auto* seq = dynamic_cast<const trellis::Sequence*>(action)) {
        for (auto* child : seq->actions()) visit(child);
    } else if (auto* spawn = dynamic_cast<const trellis::Spawn*>(action)) {
        for (auto* child : spawn->actions()) visit(child);
    } else if (auto* repeat = dynamic_cast<const trellis::Repeat*>(action)) {
        // The output walk dereferences what it visits, so a missing inner action must be skipped.
        if (repeat->innerAction()) visit(repeat->innerAction());
    } else if (auto* forever = dynamic_cast<const trellis::RepeatForever*>(action)) {
        if (forever->innerAction()) visit(forever->innerAction());
    }
}

}  // namespace

MyClassForFirstUpdateEvent* MyClassForFirstUpdateEvent::shared() {
    // Never released: the one instance lives for the process.
    static MyClassForFirstUpdateEvent* instance = new MyClassForFirstUpdateEvent();
    trellis::Scheduler& scheduler = trellis::Director::instance().scheduler();
    // Tested on each call, so the update is put back if the scheduler has dropped it; without it
    // the sets would keep growing.
    if (!scheduler.hasUpdate(instance)) scheduler.scheduleUpdate(instance, 0);
    return instance;
}

void MyClassForFirstUpdateEvent::checkAction(trellis::Action* action, const char* file, int line) {
    if (!action) return;
    // The whole tree is recorded before anything is logged, so the report can mark each occurrence
    // of a repeat, the first included.
    checkActionCascade(action);
    if (repeated_.empty()) return;
    __ZENLOG2("\n");
    __ZENLOG2(kRepeatedAt, file ? file : "", line);
    __ZENLOG2("%s", kTreeHeader);
    checkActionForOutputCascade(action, 0);
    __ZENLOG2("%s", kTreeFooter);
    zen_msg_gbk(nullptr, "%s", kRepeatedMessage);
}

void MyClassForFirstUpdateEvent::update(float) {
    // Stale pointers must go: a new action allocated at a freed address would otherwise be taken
    // for a repeat.
    seen_.clear();
    repeated_.clear();
}

void MyClassForFirstUpdateEvent::checkActionCascade(const trellis::Action* action) {
    // insert gives false when the pointer was already there. The children are walked even then, so
    // checking one sequence twice in a frame marks the sequence and the actions inside it.
    if (!seen_.insert(action).second) repeated_.insert(action);
    forEachChild(action, [this](const trellis::Action* child) { checkActionCascade(child); });
}

void MyClassForFirstUpdateEvent::checkActionForOutputCascade(const trellis::Action* action,
                                                             int level) {
    std::string indent(static_cast<size_t>(level < kMaxIndentLevels ? level : kMaxIndentLevels) * 4,
                       ' ');
    // The address tells apart actions of the same type. The repeat mark brings its own line end,
    // hence the plain "\n" as the other choice.
    __ZENLOG2("%s%s (0x%08" PRIXPTR ")%s", indent.c_str(), action->typeName(),
              reinterpret_cast<uintptr_t>(action), repeated_.count(action) ? kRepeatedMark : "\n");
    forEachChild(action, [this, level](const trellis::Action* child) {
        checkActionForOutputCascade(child, level + 1);
    });
}
