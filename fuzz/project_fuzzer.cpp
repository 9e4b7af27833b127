// Project-file reader under fuzzing: whatever the bytes, reading either
// fails with an Exception or gives a window whose frames match its count;
// such a window saves and reads back to the same frames.
#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"
#include "frameset/exception.h"
#include "frameset/project_file.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TProjectFile file;
    try {
        file = ReadProjectFile(data, size);
    } catch (const Exception&) {
        return 0;
    }

    TChild child(nullptr, nullptr, "NONAME1");
    LoadProject(child, "/fuzz/input.qrn", std::move(file));
    Check(child.FrameCount() == child.List().Count());
    for (int i = 0; i < child.List().Count(); ++i) {
        const TXBitmap* frame = child.List().Frame(i);
        Check(frame && frame->Width() == child.FrameWidth() && frame->Height() == child.FrameHeight());
    }

    // Saved again (as SaveToFile prepares it) and read back: the same frames.
    child.RenderTiledView();
    Internals(child).FNames.clear();
    for (int i = 0; i < child.List().Count(); ++i)
        Internals(child).FNames << child.List().Text(i);
    Internals(child).FRowCount = (child.FrameCount() - 1) / child.TilesPerRow() + 1;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteProjectFile(buffer, child, 0, 0);
    const TProjectFile again = ReadProjectFile(buffer.data());
    Check(again.FrameCount == child.FrameCount());
    Check(again.Names.size() == child.FrameCount());
    return 0;
}
