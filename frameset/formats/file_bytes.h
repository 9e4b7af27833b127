#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Whole-file reading and writing for the image formats. Writing goes to a
// file beside the target and replaces it only when complete, so a failed
// write leaves an earlier file intact. One place, so every image writer
// changes together when the write path does.
std::vector<uint8_t> ReadFileBytes(const QString& path);            // throws "Cannot open file %s"
void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes);  // "Cannot create file %s", "Stream write error"
