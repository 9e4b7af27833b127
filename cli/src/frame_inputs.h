#pragma once

#include <QString>
#include <QStringList>

class CliHost;
class TChild;

// Fills an empty frame set from the command's inputs, in their order: every
// image file gives its frames as Add does, every project (".qrn") its
// frames; the set's settings are those of a new window, or of the project
// when it is the only input. A failure names the file it came from.
void LoadInputs(TChild& child, CliHost& host, const QStringList& inputs);

bool IsProject(const QString& path);
