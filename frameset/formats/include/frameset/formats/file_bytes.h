#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// Whole-file reading and writing for the image formats. Writing goes
// through TAtomicFile: the target is replaced whole or not at all.
std::vector<uint8_t> ReadFileBytes(const QString& path);            // throws "Cannot open file %s"
void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes);  // "Cannot create file %s", "Stream write error"
