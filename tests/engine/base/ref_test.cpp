#include "trellis/base/ref.h"

#include <gtest/gtest.h>

namespace trellis {
namespace {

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

TEST(Ref, HandleCopiesAndMovesKeepCountsRight) {
    int deaths = 0;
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
