#include "frame_inputs.h"

#include "cli_host.h"
#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame_set.h"

#include <QFileInfo>

bool IsProject(const QString& path) { return path.endsWith(".qrn"); }

namespace {

[[noreturn]] void Rethrow(const QString& path, const Exception& e)
{
    // Core messages such as "Bitmap image is not valid" do not say which
    // input they are about; the ones that do are left as they are.
    if (e.Message().contains(path))
        throw Exception(e.Message());
    throw Exception(QString("%1: %2").arg(path, e.Message()));
}

void CheckReadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw Exception(QString("%1: no such file").arg(path));
    if (info.isDir())
        throw Exception(QString("%1: is a folder, not a file").arg(path));
}

// Moves every frame of a loaded project to the end of the set.
void AppendFrames(TChild& to, TChild& from) { to.TakeFrames(from); }

}  // namespace

void LoadInputs(TChild& child, CliHost& host, const QStringList& inputs)
{
    if (inputs.size() == 1 && IsProject(inputs[0])) {
        CheckReadable(inputs[0]);
        try {
            child.LoadFromFile(inputs[0]);
        } catch (const Exception& e) {
            Rethrow(inputs[0], e);
        }
        return;
    }
    host.Progress().Start("Loading", int(inputs.size()));
    host.SetQuiet(true);  // one bar for the whole command, not one per file
    for (const QString& path : inputs) {
        CheckReadable(path);
        try {
            if (IsProject(path)) {
                CliHost projectHost;
                TChild project(&projectHost, &child.Environment(), "project");
                projectHost.Bind(&project);
                project.LoadFromFile(path);
                AppendFrames(child, project);
            } else {
                child.AddBitmapFiles({path});
            }
        } catch (const Exception& e) {
            host.SetQuiet(false);
            host.Progress().Finish();
            Rethrow(path, e);
        }
        host.Progress().Step();
    }
    host.SetQuiet(false);
    host.Progress().Finish();
}
