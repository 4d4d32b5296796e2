#include "trellis/base/object_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace trellis {
namespace {

uintptr_t address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// Blocks of one class come out one after another, aligned, and hold their bytes apart.
TEST(ObjectPool, BlocksOfAClassFollowOneAnotherAligned) {
    struct Case {
        size_t bytes, stride, alignment;
    };
    const Case cases[] = {{0, 16, 16},    {1, 16, 16},    {48, 48, 16},  {80, 80, 16},
                          {128, 128, 64}, {136, 144, 16}, {512, 512, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ObjectPool pool;
        std::vector<unsigned char*> blocks;
        for (int i = 0; i < 40; ++i) {
            auto* p = static_cast<unsigned char*>(pool.allocate(c.bytes));
            ASSERT_EQ(address(p) % c.alignment, 0u);
            if (!blocks.empty()) {
                EXPECT_EQ(address(p) - address(blocks.back()), c.stride);
            }
            std::memset(p, i, c.bytes);
            blocks.push_back(p);
        }
        for (size_t i = 0; i < blocks.size() && c.bytes > 0; ++i)
            EXPECT_EQ(blocks[i][c.bytes - 1], static_cast<unsigned char>(i));
        EXPECT_EQ(pool.blocksInUse(), blocks.size());
        for (unsigned char* p : blocks) pool.deallocate(p, c.bytes);
        EXPECT_EQ(pool.blocksInUse(), 0u);
    }
}

// Everything given back and made again, in any order of giving back, is laid out as the first
// time: a scene rebuilt after a teardown is in order again.
TEST(ObjectPool, SlabsEmptiedStartAgainInOrder) {
    ObjectPool pool;
    constexpr size_t kBytes = 96;
    const size_t count = 3 * ObjectPool::kSlabBytes / kBytes;  // more than two slabs
    std::vector<void*> first;
    for (size_t i = 0; i < count; ++i) first.push_back(pool.allocate(kBytes));
    const size_t slabs = pool.slabCount();
    ASSERT_GE(slabs, 3u);
    // Given back in a scrambled order (a teardown frees children, actions and nodes in turn).
    for (size_t step = 0; step < 7; ++step)
        for (size_t i = step; i < count; i += 7) pool.deallocate(first[i], kBytes);
    ASSERT_EQ(pool.blocksInUse(), 0u);
    for (size_t i = 0; i < count; ++i) ASSERT_EQ(pool.allocate(kBytes), first[i]) << i;
    EXPECT_EQ(pool.slabCount(), slabs);
}

// A block given back in a lower slab is reused before the rest of a higher one.
TEST(ObjectPool, LowestSlabWithRoomServesFirst) {
    ObjectPool pool;
    constexpr size_t kBytes = 256;
    std::vector<void*> blocks;
    while (pool.slabCount() < 2) blocks.push_back(pool.allocate(kBytes));
    void* early = blocks[3];
    pool.deallocate(early, kBytes);
    EXPECT_EQ(pool.allocate(kBytes), early);
    // The higher slab carries on where it was.
    void* next = pool.allocate(kBytes);
    EXPECT_EQ(address(next) - address(blocks.back()), kBytes);
    EXPECT_EQ(pool.slabCount(), 2u);
}

// Sizes of different classes never share a slab, and large requests bypass the pool.
TEST(ObjectPool, ClassesAndLargeRequestsKeptApart) {
    ObjectPool pool;
    void* small = pool.allocate(32);
    void* other = pool.allocate(64);
    const uintptr_t slabMask = ~uintptr_t{ObjectPool::kSlabBytes - 1};
    EXPECT_NE(address(small) & slabMask, address(other) & slabMask);
    void* large = pool.allocate(ObjectPool::kMaxBlock + 1);
    std::memset(large, 0xab, ObjectPool::kMaxBlock + 1);
    EXPECT_EQ(pool.blocksInUse(), 2u);
    EXPECT_EQ(pool.slabCount(), 2u);
    pool.deallocate(large, ObjectPool::kMaxBlock + 1);
    pool.deallocate(nullptr, 32);
    pool.deallocate(small, 32);
    pool.deallocate(other, 64);
    EXPECT_EQ(pool.blocksInUse(), 0u);
}

}  // namespace
}  // namespace trellis
