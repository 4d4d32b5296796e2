/*
 * Checks how the reference-holding containers count, order and release their elements, and how the
 * engine clock can be replaced by one that tests move by hand. Ownership is observed from outside,
 * through reference counts and a counter that destructors raise. The clock is shared by the whole
 * process, so a test that replaces it has to put the default back.
 */
#include "trellis/base/containers.h"

#include <gtest/gtest.h>

#include "trellis/base/boxed.h"
#include "trellis/base/clock.h"

namespace trellis {
namespace {

// Reports its destruction through an int owned by the test, which can still be read when the
// object is gone.
struct Counted : Ref {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    int* deaths_;
};

TEST(RefVector, HoldsOneReferencePerStoredElement) {
    int deaths = 0;
    auto* a = new Counted(&deaths);
    auto* b = new Counted(&deaths);
    {
        RefVector<Counted> v;
        v.pushBack(a);
        v.pushBack(b);
        v.pushBack(a);
        v.pushBack(nullptr);
        EXPECT_EQ(v.size(), 3u);
        // One reference from new and one for each of the two places a is stored in; the null was
        // not stored. The copy below takes two more, making 5.
        EXPECT_EQ(a->referenceCount(), 3u);
        RefVector<Counted> copy = v;
        EXPECT_EQ(a->referenceCount(), 5u);
        // Leaves b, a, so a is now found at 1. An index past the end gives null.
        EXPECT_TRUE(v.eraseObject(a));  // the first occurrence only
        EXPECT_EQ(v.indexOf(a), 1);
        EXPECT_EQ(v.at(7), nullptr);
        v.insert(0, b);
        EXPECT_EQ(v.at(0), b);
        // Gives up the test's own references. The two vectors keep both objects alive until the
        // block ends.
        a->release();
        b->release();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(OrderedRefMap, KeepsInsertionOrderAndReplacesInPlace) {
    int deaths = 0;
    auto* dict = TextDictionary::create();
    RefPtr<TextDictionary> keep(dict);
    dict->items.set("zeta", Integer::create(1));
    dict->items.set("alpha", Text::create("two"));
    dict->items.set("mid", Float::create(3.5f));
    auto* old = new Counted(&deaths);
    dict->items.set("obj", old);
    // The map now holds the only reference, so replacing the entry destroys the object at once.
    old->release();
    dict->items.set("obj", Integer::create(4));  // replaced where it stood, old one released
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(dict->items.keys(), (std::vector<std::string>{"zeta", "alpha", "mid", "obj"}));
    EXPECT_EQ(static_cast<Text*>(dict->items.get("alpha"))->value(), "two");
    EXPECT_EQ(dict->items.get("missing"), nullptr);
    EXPECT_TRUE(dict->items.erase("zeta"));
    EXPECT_FALSE(dict->items.erase("zeta"));
    EXPECT_EQ(dict->items.keys().front(), "alpha");

    IntDictionary* byInt = IntDictionary::create();
    RefPtr<IntDictionary> keep2(byInt);
    byInt->items.set(30, Integer::create(3));
    byInt->items.set(-1, Integer::create(1));
    EXPECT_EQ(byInt->items.keys(), (std::vector<int64_t>{30, -1}));
    // Drops the pool's references. The map survives through keep2 and the integers through the
    // map, so the value can still be read.
    AutoreleasePool::current().drain();
    EXPECT_EQ(static_cast<Integer*>(byInt->items.get(-1))->value(), 1);
}

TEST(Array, IsAReferenceCountedList) {
    int deaths = 0;
    {
        AutoreleasePool pool;
        Array* arr = Array::create(100);
        auto* c = new Counted(&deaths);
        arr->items.pushBack(c);
        // Leaves the array as the only holder of the element, and the pool as the only holder of
        // the array.
        c->release();
        EXPECT_EQ(arr->referenceCount(), 1u);
    }
    EXPECT_EQ(deaths, 1) << "draining the pool frees the array and with it its elements";
}

TEST(VirtualClock, MovesOnlyWhenAdvancedAndCarriesTheTimeOfDay) {
    // The argument is the time of day in microseconds at now() = 0; advancing 1.5 s adds 1,500,000
    // to it.
    VirtualClock clock(1'000'000'000LL);
    EXPECT_EQ(clock.now(), 0.0);
    clock.advance(1.5);
    clock.advance(-3.0);  // ignored
    EXPECT_DOUBLE_EQ(clock.now(), 1.5);
    EXPECT_EQ(clock.timeOfDayMicros(), 1'001'500'000LL);
}

TEST(EngineClock, IsInjectableAndFallsBackToTheRealClock) {
    auto v = std::make_shared<VirtualClock>();
    setEngineClock(v);
    EXPECT_EQ(&engineClock(), v.get());
    v->advance(2.0);
    EXPECT_EQ(timeOfDayMicros(), VirtualClock::kDefaultEpochMicros + 2'000'000);
    // Null brings the real clock back, which later tests in the process depend on. v is still held
    // here, so its address cannot be reused and the comparison below means something.
    setEngineClock(nullptr);
    EXPECT_NE(&engineClock(), v.get());
    // The real time of day is after 2020.
    EXPECT_GT(timeOfDayMicros(), 1'577'836'800LL * 1'000'000LL);
    const double t0 = engineClock().now();
    // Two readings may be equal, but time must not run backwards.
    EXPECT_GE(engineClock().now(), t0);
}

}  // namespace
}  // namespace trellis
