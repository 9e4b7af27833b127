#pragma once

#include <cstdint>

// The crop of a frame set: a uniform border, or an explicit rectangle.
struct TCropSettings {
    int32_t Border = 0;
    bool UseBorder = true;
    int32_t X = 0, Y = 0, Width = 1, Height = 1;
    bool operator==(const TCropSettings&) const = default;
};

// The settings of a frame set that the toolbox shows and edits, with the
// defaults of a new window.
struct TFrameSetSettings {
    TCropSettings Crop;
    int32_t NoInRow = 7;
    int32_t Interval = 25;
    bool Loop = true;
    uint8_t ViewMode = 0;
    bool operator==(const TFrameSetSettings&) const = default;
};
