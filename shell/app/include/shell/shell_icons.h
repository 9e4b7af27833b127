#pragma once

#include <QIcon>
#include <QPixmap>

// Pictures of the main window and the About box, drawn in code.
namespace ShellIcons {

// Image indexes of the main tool bar's two image lists.
enum Index { Open = 0, Add = 1, Save = 2, Animate = 3, Toolbox = 4, About = 5, New = 6, Count = 7 };

constexpr int kSize = 20;

// One image of the normal list (hot false) or the hot-tracking list.
QPixmap Image(int index, bool hot);
// Normal image, and the hot one for the pointer-over (Active) mode.
QIcon ToolIcon(int index);

QIcon WindowIcon();
QPixmap AboutBanner();       // 281 by 25
QPixmap AboutProgramIcon();  // 65 by 46
QPixmap AboutSmallIcon();    // 32 by 32

}  // namespace ShellIcons
