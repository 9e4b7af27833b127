#pragma once

#include <QString>

// Names the program shows or writes, each defined once.

// The application title: the default error box and the program's own
// message boxes. It is not made the application display name, which the
// window system would append to every caption.
inline const QString kApplicationTitle = QStringLiteral("Quarn 2.0");
// The main window's caption.
inline const QString kMainWindowCaption = QStringLiteral("Quarn version 2.00");

// The project file's extension, with its dot, and the filters of the
// dialogs that open and save projects, in Qt's form. The image formats'
// extensions and filters are their rows in the format table
// (frameset/formats/image_formats.h).
inline const QString kProjectExt = QStringLiteral(".qrn");
inline const QString kOpenProjectFilter = QStringLiteral("Quarn files (*.qrn)");
inline const QString kSaveProjectFilter = QStringLiteral("Quarn project files (*.qrn)");
// The bitmap's extension: the BMP row of the format table, the name an
// exported sheet and the screenshot get.
inline const QString kBitmapExt = QStringLiteral(".bmp");
