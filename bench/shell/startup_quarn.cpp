// The program's own start-up, ended once its main window is first painted.
#include "shown_probe.h"

#include "shell/application.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    return RunQuarn(app, {}, [](QWidget& mainWindow) { new ShownProbe(mainWindow); });
}
