// A project and an exported sheet made by a fixed series of edits through the
// window's own commands, compared with bytes committed from an earlier build:
// reworking the code must not change a single byte that users' files hold.
// QUARN_UPDATE_GOLDEN=1 writes the files afresh (only when a change of the
// bytes is intended).

#include "frameset/bitmap.h"
#include "tests/support/child_test_access.h"
#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString GoldenDir = QStringLiteral(QUARN_TEST_DATA "/golden/");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// A frame that differs from every other one in each pixel, with some alpha.
void WriteFrameFile(const QString& path, int seed, int w, int h)
{
    Bitmap b;
    b.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t alpha = (x + y) % 5 == 0 ? 0x80u : 0xFFu;
            b.SetPixel(x, y, alpha << 24 | uint32_t(seed * 37 & 0xFF) << 16 | uint32_t(y * 11) << 8 | uint32_t(x * 13));
        }
    b.SaveToFile(path);
}

void Select(TChild& child, std::initializer_list<int> rows)
{
    for (int i = 0; i < child.List().Count(); ++i)
        child.SelectRow(i, false);
    for (int r : rows)
        child.SelectRow(r, true);
    child.UpdateButtons();
}

void ExpectSameAsGolden(const QString& made, const QString& goldenName)
{
    const QByteArray bytes = ReadAll(made);
    ASSERT_FALSE(bytes.isEmpty()) << made.toStdString();
    const QString golden = GoldenDir + goldenName;
    if (qEnvironmentVariableIsSet("QUARN_UPDATE_GOLDEN")) {
        QFile out(golden);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return;
    }
    const QByteArray expected = ReadAll(golden);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << golden.toStdString();
    EXPECT_EQ(bytes.size(), expected.size());
    EXPECT_TRUE(bytes == expected) << goldenName.toStdString() << " differs from the committed bytes";
}

TEST(GoldenFiles, ScriptedEditsSaveAndExportTheCommittedBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList names = {"walk3", "Walk1", "run2", "idle", "jump1", "Jump0", "walk2", "run1", "fall"};
    QStringList files;
    for (int i = 0; i < names.size(); ++i) {
        files << dir.filePath(names[i] + ".bmp");
        WriteFrameFile(files.last(), i + 1, 12, 10);
    }

    TEnvironment env;
    env.ConfirmOnDelete = false;
    auto* window = new TChildWindow(nullptr, &env, "NONAME1");
    TChild& child = window->Child();
    child.AddBitmapFiles(files);

    window->IDTB_SortClick();
    Select(child, {1, 3});
    window->IDTB_ForwardOneClick();
    window->IDTB_ReverseClick();
    Select(child, {0, 4});
    window->IDTB_DeleteClick();
    Select(child, {2});
    window->IDTB_BackOneClick();

    // What the toolbox's Set would write: 4 per row, an explicit crop, a
    // slower animation without loop.
    Internals(child).FNoInRow = 4;
    Internals(child).FUseBorder = false;
    Internals(child).FCropX = 2;
    Internals(child).FCropY = 1;
    Internals(child).FCropWidth = 8;
    Internals(child).FCropHeight = 7;
    Internals(child).FInterval = 80;
    Internals(child).FLoop = false;
    Internals(child).FModified = true;
    child.RenderView();

    child.SaveToFile(dir.filePath("edits.qrn"));
    child.ExportImage(dir.filePath("edits.bmp"));
    ExpectSameAsGolden(dir.filePath("edits.qrn"), "edits.qrn");
    ExpectSameAsGolden(dir.filePath("edits.bmp"), "edits_export.bmp");

    child.SetViewMode(2);
    child.SaveToFile(dir.filePath("edits_preview.qrn"));
    ExpectSameAsGolden(dir.filePath("edits_preview.qrn"), "edits_preview.qrn");
    delete window;
}

}  // namespace
