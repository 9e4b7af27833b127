// A delete keeps the frames it takes out, it does not copy them: taking out
// and putting back tens of thousands of small frames allocates a handful of
// blocks for the rows, never one per frame (a copy of each frame's pixels
// would). Counted through the program's own operator new.
#include "tests/support/frame_fixtures.h"

#include <atomic>
#include <functional>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

long AllocationsDuring(const std::function<void()>& step)
{
    const long before = gAllocations.load();
    step();
    return gAllocations.load() - before;
}

TEST(LargeDelete, TakesOutAndPutsBackTheSameFramesWithoutCopyingThem)
{
    constexpr int kFrames = 60000;
    TChild child(nullptr, nullptr, "NONAME1");
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.push_back(TXBitmap::CreateNamed(&child, QString("f%1").arg(i)));
        frames.back()->SetSize(2, 2, 0xFF000000u + uint32_t(i));
    }
    child.AddFrames(std::move(frames));
    child.UndoStack()->clear();
    for (int i = 0; i < kFrames; i += 2)  // every other frame
        child.SelectRow(i, true);
    const std::vector<const TXBitmap*> order = child.FrameOrder();

    // A copy of the taken frames costs at least one block per frame.
    const long limit = kFrames / 2 / 10;
    const long deleting = AllocationsDuring([&] { EXPECT_EQ(child.DeleteSelection(), kFrames / 2); });
    EXPECT_LT(deleting, limit);
    EXPECT_EQ(child.FrameCount(), kFrames / 2);

    const long undoing = AllocationsDuring([&] { child.UndoStack()->undo(); });
    EXPECT_LT(undoing, limit);
    EXPECT_EQ(child.FrameOrder(), order) << "the same frame objects, at their rows";

    const long redoing = AllocationsDuring([&] { child.UndoStack()->redo(); });
    EXPECT_LT(redoing, limit);
    EXPECT_EQ(child.FrameCount(), kFrames / 2);
    EXPECT_FALSE(child.TakeCommandError());
}

}  // namespace
