// Frames live in shared blocks of memory, yet each is owned and deleted on
// its own: these tests delete frames of one block alone, in any order and on
// several threads, move them to another set, keep them in undo steps after
// their set let go of them, and make a cut fail at every allocation in
// turn. Blocks are counted through the program's aligned operator new, and
// a block must go exactly when its last frame (or hold) does.
#include "tests/support/frame_fixtures.h"

#include "tests/support/child_test_access.h"
#include "tests/support/failing_new.h"
#include "frameset/import.h"
#include "frameset/parallel.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
#include <vector>

namespace {
std::atomic<long> gBlocks{0};        // blocks of frames alive
std::atomic<long> gBlocksMade{0};    // ever
constexpr std::size_t BlockAlignment = 64 * 1024;

void* Allocate(std::size_t size, std::size_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, std::max(alignment, sizeof(void*)), size ? size : 1) != 0)
        throw std::bad_alloc();
    return p;
}
}  // namespace

// The plain operator new, which fails on request, is failing_new.cpp's.
void* operator new(std::size_t size, std::align_val_t alignment)
{
    if (std::size_t(alignment) == BlockAlignment) {
        ++gBlocks;
        ++gBlocksMade;
    }
    return Allocate(size, std::size_t(alignment));
}
void operator delete(void* p, std::align_val_t alignment) noexcept
{
    if (p && std::size_t(alignment) == BlockAlignment)
        --gBlocks;
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t alignment) noexcept { operator delete(p, alignment); }

namespace {

const QString& NameOf(int64_t i)
{
    static const std::vector<QString> names = [] {
        std::vector<QString> n;
        for (int k = 0; k < 7; ++k)
            n.push_back(QString("name%1").arg(k));
        return n;
    }();
    return names[size_t(i % 7)];
}

// Frames of one block, each sized and filled so that its pixels tell it apart.
std::vector<std::unique_ptr<TXBitmap>> Block(int64_t count, TXBitmap::TBlockHold* hold = nullptr)
{
    std::vector<std::unique_ptr<TXBitmap>> frames = TXBitmap::CreateBlock(count, NameOf, hold);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i]->SetSize(2, 1, 0xFF000000u + uint32_t(i));
    return frames;
}

bool Intact(const TXBitmap& frame, size_t i)
{
    return frame.FName == NameOf(int64_t(i)) && frame.Width() == 2 && frame.Pixel(1, 0) == 0xFF000000u + uint32_t(i);
}

TEST(FrameBlock, FramesAreNamedAndAllocatedTogether)
{
    const long before = gBlocks.load();
    for (const int64_t count : {int64_t(0), int64_t(1), int64_t(2000), int64_t(70000)}) {
        SCOPED_TRACE(count);
        TXBitmap::TBlockHold hold;
        auto frames = Block(count, &hold);
        ASSERT_EQ(frames.size(), size_t(count));
        EXPECT_EQ(gBlocks.load() - before, count > 0 ? 1 : 0);
        ASSERT_EQ(hold.Count(), size_t(count));
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(Intact(*frames[i], i)) << i;
            ASSERT_EQ(hold.Frame(i), frames[i].get()) << i;
        }
    }
    EXPECT_EQ(gBlocks.load(), before);
}

TEST(FrameBlock, EachFrameGoesAloneAndTheBlockWithTheLast)
{
    const long before = gBlocks.load();
    std::mt19937 random(7);
    for (const bool withHold : {false, true}) {
        SCOPED_TRACE(withHold);
        TXBitmap::TBlockHold hold;
        auto frames = Block(5000, withHold ? &hold : nullptr);
        std::vector<size_t> order(frames.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::shuffle(order.begin(), order.end(), random);
        for (size_t k = 0; k + 1 < order.size(); ++k) {
            frames[order[k]].reset();
            // The others are untouched by it.
            if (k % 500 == 0) {
                for (size_t j = k + 1; j < order.size(); ++j)
                    ASSERT_TRUE(Intact(*frames[order[j]], order[j]));
            }
        }
        EXPECT_EQ(gBlocks.load() - before, 1);
        frames[order.back()].reset();
        EXPECT_EQ(gBlocks.load() - before, withHold ? 1 : 0) << "a hold keeps the block";
        hold = TXBitmap::TBlockHold();
        EXPECT_EQ(gBlocks.load(), before);
    }
}

TEST(FrameBlock, FramesOfOneBlockGoOnSeveralThreadsAtOnce)
{
    const long before = gBlocks.load();
    auto frames = Block(20000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&frames, t] {
            for (size_t i = size_t(t); i < frames.size(); i += 4)
                frames[i].reset();
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(gBlocks.load(), before);
}

TEST(FrameBlock, FramesMadeAloneShareBlocksThatGoWithTheirFrames)
{
    const long before = gBlocks.load();
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (int i = 0; i < 5000; ++i)
        frames.push_back(TXBitmap::CreateNamed(QString::number(i)));
    // A block of frames made alone holds hundreds of them.
    EXPECT_LE(gBlocks.load() - before, 6);
    EXPECT_GE(gBlocks.load() - before, 2);
    frames.clear();
    // The block frames made alone go into stays.
    EXPECT_LE(gBlocks.load() - before, 1);
}

// A 64 by 32 sheet cut by the import into 8 by 4 tiles of 8 by 8.
class BlockImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        Bitmap sheet = Bitmap::FromRows(64, 32, [](int y, uint32_t* row) {
            for (int x = 0; x < 64; ++x)
                row[x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
        });
        sheet.SaveToFile(Dir.filePath("sheet.bmp"));
    }

    // Imports the sheet into `child` up to the OK.
    void Begin(TChild& child, TImport& import)
    {
        import.BeginImport(Dir.filePath("sheet.bmp"));
        import.Fields.NoInRow = "8";
        import.Fields.NoOfRows = "4";
        import.Fields.Width = "64";
        import.Fields.Height = "32";
        import.ApplyImportValues();
        ASSERT_TRUE(child.ImportPending());
    }

    TEnvironment Env;
    QTemporaryDir Dir;
};

TEST_F(BlockImport, FramesMovedToAnotherSetOutliveTheirSetAndItsUndoSteps)
{
    const long before = gBlocks.load();
    TChild to(nullptr, &Env, "to");
    Bitmap first;
    {
        TChild from(nullptr, &Env, "from");
        TImport import(from);
        Begin(from, import);
        import.Confirm();
        ASSERT_EQ(from.FrameCount(), 32);
        first = *from.List().Frame(0);
        to.TakeFrames(from);
    }
    ASSERT_EQ(to.FrameCount(), 32);
    EXPECT_EQ(*to.List().Frame(0), first);
    EXPECT_EQ(to.List().Frame(31)->Pixel(7, 7), 0xFF000000u | 31u << 8 | 63u);
    to.RenderView();
    const TRect tile = to.List().Frame(31)->TileRect(to, 31);  // 7 a row there
    EXPECT_EQ(to.Image().Pixel(tile.Left + 7, tile.Top + 7), 0xFF000000u | 31u << 8 | 63u);
    EXPECT_EQ(gBlocks.load() - before, 1);
    // Deleted one by one, in the other set, each for good.
    std::mt19937 random(3);
    for (int left = 32; left > 0; --left) {
        EXPECT_EQ(gBlocks.load() - before, 1);
        to.SelectRow(int32_t(random() % uint32_t(left)), true);
        ASSERT_EQ(to.DeleteSelection(), 1);
        to.UndoStack()->clear();
    }
    EXPECT_EQ(gBlocks.load(), before);
}

TEST_F(BlockImport, UndoStepsKeepTheFramesAfterTheListLetGoOfThem)
{
    const long before = gBlocks.load();
    TChild child(nullptr, &Env, "NONAME1");
    TImport import(child);
    Begin(child, import);
    const Bitmap picture = child.Image();
    import.Confirm();
    ASSERT_EQ(child.FrameCount(), 32);
    const std::vector<const TXBitmap*> cut = child.FrameOrder();
    // Every frame deleted: the list holds none of them, the step all.
    for (int i = 0; i < 32; ++i)
        child.SelectRow(i, true);
    ASSERT_EQ(child.DeleteSelection(), 32);
    EXPECT_EQ(child.List().Count(), 0);
    EXPECT_EQ(gBlocks.load() - before, 1);
    child.UndoStack()->undo();
    EXPECT_EQ(child.FrameOrder(), cut);
    // The import undone builds the picture again from the frames of its cut.
    child.UndoStack()->undo();
    EXPECT_FALSE(child.TakeCommandError());
    EXPECT_TRUE(child.ImportPending());
    EXPECT_EQ(child.Image(), picture);
    EXPECT_EQ(child.List().Count(), 0);
    child.UndoStack()->redo();
    EXPECT_EQ(child.FrameOrder(), cut);
    // The undone import is dropped with its frames.
    child.UndoStack()->undo();
    EXPECT_EQ(gBlocks.load() - before, 1);
    child.UndoStack()->clear();
    EXPECT_EQ(gBlocks.load(), before);
}

// A redo of the import whose add fails at any allocation: the step stays
// undone with its frames, the picture pending as it was, and the redo that
// follows brings every frame back. A failure in the redraw after the add
// leaves the redo done, the error kept. In sorted mode, whose add has to
// allocate (else the rows fit in the room the list kept).
TEST_F(BlockImport, ARedoThatFailsKeepsTheFramesForTheNextRedo)
{
    Env.AutomaticSort = true;
    const long before = gBlocks.load();
    TChild child(nullptr, &Env, "NONAME1");
    TImport import(child);
    Begin(child, import);
    const Bitmap picture = child.Image();
    import.Confirm();
    const std::vector<const TXBitmap*> cut = child.FrameOrder();
    ASSERT_EQ(cut.size(), 32u);
    child.UndoStack()->undo();
    ASSERT_TRUE(child.ImportPending());
    bool redone = false;
    int failed = 0;
    for (long failing = 0; !redone && failing < 100; ++failing) {
        SCOPED_TRACE(failing);
        gFailAfter = failing;
        try {
            child.UndoStack()->redo();
            redone = true;
        } catch (const std::bad_alloc&) {
        }
        gFailAfter = -1;
        if (redone) {
            if (child.TakeCommandError())
                child.RenderView();
            break;
        }
        EXPECT_FALSE(child.TakeCommandError()) << "a kept error besides the thrown one";
        ++failed;
        // Still undone: the redo is offered again, the picture pending.
        EXPECT_EQ(child.UndoStack()->index(), 0);
        EXPECT_EQ(child.UndoStack()->redoText(), "Import");
        EXPECT_TRUE(child.ImportPending());
        EXPECT_EQ(child.List().Count(), 0);
        EXPECT_EQ(child.FrameCount(), 0);
        EXPECT_EQ(child.Image(), picture);
        EXPECT_EQ(gBlocks.load() - before, 1) << "the step holds the frames";
    }
    ASSERT_TRUE(redone);
    EXPECT_GE(failed, 1);
    EXPECT_EQ(child.UndoStack()->index(), 1);
    EXPECT_EQ(child.FrameOrder(), cut);
    EXPECT_EQ(child.FrameCount(), 32);
    EXPECT_EQ(child.List().Frame(31)->Pixel(7, 7), 0xFF000000u | 31u << 8 | 63u);
    // And back once more: the picture from the same frames.
    child.UndoStack()->undo();
    EXPECT_EQ(child.Image(), picture);
    child.UndoStack()->redo();
    EXPECT_EQ(child.FrameOrder(), cut);
    child.UndoStack()->clear();
    EXPECT_EQ(gBlocks.load() - before, 1);
}

// Cuts with one allocation after another failing, on the calling thread
// alone: the import's two ways of cutting (the frames taking the picture's
// memory, and bands of the picture given back as they are cut) and a load's.
TEST_F(BlockImport, ACutThatFailsAtAnyAllocationLeavesNothingBehind)
{
    struct Case {
        const char* Name;
        bool Pending;
        uint8_t ViewMode;
    } cases[] = {
        {"import into the picture's memory", true, 1},
        {"import in bands", true, 0},
        {"load", false, 0},
    };
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const long before = gBlocks.load();
    Bitmap sheet;
    sheet.LoadFromFile(Dir.filePath("sheet.bmp"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        bool done = false;
        int failedWithABlock = 0;
        for (long failing = 0; !done && failing < 1000; ++failing) {
            SCOPED_TRACE(failing);
            TChild child(nullptr, &Env, "NONAME1");
            TChildTestAccess state(child);
            state.FImage = sheet;
            state.FFrameCount = 32;
            state.FFrameWidth = state.FFrameHeight = 8;
            state.FNoInRow = 8;
            state.FViewMode = c.ViewMode;
            state.FBorder = 2;
            state.FImportPending = c.Pending;
            const long made = gBlocksMade.load();
            gFailAfter = failing;
            try {
                child.SliceImage(0, 0);
                done = true;
            } catch (const std::bad_alloc&) {
            }
            gFailAfter = -1;
            if (done) {
                ASSERT_EQ(child.List().Count(), 32);
                EXPECT_EQ(child.List().Frame(31)->Pixel(7, 7), 0xFF000000u | 31u << 8 | 63u);
                EXPECT_EQ(gBlocks.load() - before, 1);
            } else {
                failedWithABlock += gBlocksMade.load() > made;
                EXPECT_EQ(child.List().Count(), 0);
                EXPECT_EQ(child.Image(), sheet);
                EXPECT_EQ(gBlocks.load(), before);
            }
        }
        EXPECT_TRUE(done);
        EXPECT_GE(failedWithABlock, 2) << "failures after the frames were made";
        EXPECT_EQ(gBlocks.load(), before);
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
}

}  // namespace
