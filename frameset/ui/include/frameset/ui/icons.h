#pragma once

#include <QIcon>
#include <QPixmap>

// Icons of the eight frame-list buttons, drawn here rather than loaded.
// The indexes are fixed: they are the order of the buttons' image list.
namespace ListIcons {

enum Index {
    Sort = 0,
    Reverse = 1,
    BackOne = 2,
    BackX = 3,
    ForwardX = 4,
    ForwardOne = 5,
    Delete = 6,
    ClearSelection = 7,
    Count = 8
};

constexpr int Size = 16;

// One 16 by 16 icon; hot is the look while the pointer is over the button.
QPixmap Draw(int index, bool hot);
// Normal look plus the hot look as the Active mode (shown on hover).
QIcon Icon(int index);

}  // namespace ListIcons
