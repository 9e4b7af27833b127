// Settings-file reader under fuzzing: whatever the bytes, a file the run
// leaves alone goes back as it came, the settings read survive a write
// and a read, and changed settings read back as they were written.
#include "frameset/exception.h"
#include "settings/ini_file.h"
#include "settings/settings_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Check(bool condition, int line = __builtin_LINE())
{
    if (!condition) {
        std::fprintf(stderr, "check failed at line %d\n", line);
        std::abort();
    }
}

bool Same(const TEnvironment& a, const TEnvironment& b)
{
    return a.AutomaticSort == b.AutomaticSort && a.ConfirmOnDelete == b.ConfirmOnDelete &&
           a.AutomaticLoadOnNew == b.AutomaticLoadOnNew && a.AnimateFullSequence == b.AnimateFullSequence &&
           a.SaveDesktop == b.SaveDesktop && a.ToolboxAlwaysOnTop == b.ToolboxAlwaysOnTop &&
           a.DisplayFullPath == b.DisplayFullPath && a.ShowStatusBar == b.ShowStatusBar &&
           a.ShowHints == b.ShowHints && a.AddDir == b.AddDir && a.ExportDir == b.ExportDir &&
           a.ImportDir == b.ImportDir && a.QuarnDir == b.QuarnDir;
}

// A folder as the file gives it back: no line breaks, no blanks around it,
// at most 1023 characters.
QString AsRead(QString folder)
{
    folder.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return folder.trimmed().left(1023);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = QStringLiteral("/fuzz/Quarn");
    TIniFile ini(name, bytes);

    // Held as read: all of it, or the part within the read limit up to its
    // last line end. A limit taken from the input tries cuts anywhere.
    auto heldPart = [&](qint64 limit) {
        const QByteArrayView head = bytes.first(limit);
        return head.first(head.lastIndexOf('\n') + 1);
    };
    Check(ini.ReadWhole() == (bytes.size() <= TIniFile::MaxReadBytes));
    Check(ini.Bytes() == (ini.ReadWhole() ? bytes : heldPart(TIniFile::MaxReadBytes)));
    if (size > 0) {
        const qint64 limit = std::min(qint64(data[0]) * qint64(size) / 256, TIniFile::MaxReadBytes);
        const TIniFile part(QStringLiteral("/fuzz/Quarn"), bytes, limit);
        Check(!part.ReadWhole());
        Check(part.Bytes() == heldPart(limit));
        bool raised = false;
        try {
            part.UpdateFile();  // refused before anything touches the disk
        } catch (const Exception&) {
            raised = true;
        }
        Check(raised);
    }

    // A run that changes nothing: written, the file reads the same.
    const TSettingsStore store(name, QStringLiteral("/program/"));
    const TEnvironment env = store.Read(ini);
    store.Write(ini, env);
    const QByteArray written = ini.Bytes();
    // The keys added may take the file past the read limit; a later run
    // would then read only part of it, which the cut above covers.
    if (written.size() > TIniFile::MaxReadBytes)
        return 0;
    TIniFile again(name, written);
    Check(Same(store.Read(again), env));
    // Nothing is left to change a second time.
    store.Write(again, env);
    Check(again.Bytes() == written);

    // Changed settings, made from the input, read back as written.
    TEnvironment changed = env;
    changed.AutomaticSort = !env.AutomaticSort;
    changed.ShowHints = !env.ShowHints;
    const QString text = QString::fromUtf8(bytes.first(std::min<qsizetype>(bytes.size(), 64)));
    changed.AddDir = text;
    changed.QuarnDir = text.right(7);
    store.Write(again, changed);
    if (again.Bytes().size() > TIniFile::MaxReadBytes)
        return 0;
    TIniFile third(name, again.Bytes());
    TEnvironment expected = changed;
    expected.AddDir = AsRead(changed.AddDir);
    expected.QuarnDir = AsRead(changed.QuarnDir);
    Check(Same(store.Read(third), expected));
    return 0;
}
