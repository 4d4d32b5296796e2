/*
 * Checks when reference-counted objects die: at a pool's drain, at the end of a pool's scope, or
 * when the last handle lets go. Pools nest by scope and the innermost takes new autoreleases, so
 * the blocks in these tests decide which pool an object lands in.
 */
#include "trellis/base/ref.h"

#include <gtest/gtest.h>

namespace trellis {
namespace {

// Counts destructor calls in an int that outlives the object.
struct Counted : Ref {
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override { ++*deaths_; }
    int* deaths_;
};

TEST(Ref, AutoreleasedObjectLivesUntilDrainUnlessRetained) {
    int deaths = 0;
    AutoreleasePool pool;
    Counted* kept = makeAutoreleased<Counted>(&deaths);
    Counted* dropped = makeAutoreleased<Counted>(&deaths);
    // Adds a second reference beside the pool's. The drain takes one from each object, so dropped
    // dies and kept stays at 1 until the handle is reset.
    RefPtr<Counted> handle(kept);
    EXPECT_EQ(kept->referenceCount(), 2u);
    EXPECT_EQ(dropped->referenceCount(), 1u);
    pool.drain();
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(kept->referenceCount(), 1u);
    handle.reset();
    EXPECT_EQ(deaths, 2);
}

TEST(Ref, InnermostPoolTakesAutoreleases) {
    int deaths = 0;
    AutoreleasePool outer;
    {
        AutoreleasePool inner;
        makeAutoreleased<Counted>(&deaths);
        EXPECT_EQ(outer.size(), 0u);
        EXPECT_EQ(inner.size(), 1u);
    }
    EXPECT_EQ(deaths, 1);
}

// Its last release autoreleases a successor, as a destructor that hands work on would.
struct Relay : Ref {
    // Each relay passes on one successor fewer, so starting with 2 gives a chain of three deaths.
    Relay(int* deaths, int successors) : deaths_(deaths), successors_(successors) {}
    ~Relay() override {
        ++*deaths_;
        if (successors_ > 0) makeAutoreleased<Relay>(deaths_, successors_ - 1);
    }
    int* deaths_;
    int successors_;
};

TEST(Ref, ADestroyedPoolLeavesWhatItsDrainAutoreleasesToTheOuterPool) {
    int deaths = 0;
    {
        AutoreleasePool outer;
        {
            AutoreleasePool inner;
            makeAutoreleased<Relay>(&deaths, 2);
        }
        EXPECT_EQ(deaths, 1);
        EXPECT_EQ(outer.size(), 1u) << "the successor waits in the pool that is still there";
        EXPECT_EQ(&AutoreleasePool::current(), &outer);
        // Releases the second relay, whose destructor puts the third into this same pool. One
        // drain does not go on to it: it stays, so the size is 1 again.
        outer.drain();
        EXPECT_EQ(deaths, 2);
        EXPECT_EQ(outer.size(), 1u);
    }
    EXPECT_EQ(deaths, 3) << "the outer pool's end releases its last successor too";
}

TEST(Ref, HandleCopiesAndMovesKeepCountsRight) {
    int deaths = 0;
    // adopt takes over the reference that new gave, without adding one. The copy makes it 2; the
    // move passes b's reference to c, so the count stays 2 and b is empty.
    auto a = RefPtr<Counted>::adopt(new Counted(&deaths));
    RefPtr<Counted> b = a;
    EXPECT_EQ(a->referenceCount(), 2u);
    RefPtr<Counted> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(c->referenceCount(), 2u);
    a = nullptr;
    c = nullptr;
    EXPECT_EQ(deaths, 1);
}

}  // namespace
}  // namespace trellis
