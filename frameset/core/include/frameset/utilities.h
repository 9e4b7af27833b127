#pragma once

#include <QString>

// Product of exponent factors base (32-bit, wrapping); 1 for exponent <= 0.
int32_t IntegerPower(int32_t base, int32_t exponent);

// The last `digits` decimal digits of value, zero padded: (1234, 3) -> "234".
QString ZeroPadded(int32_t value, int32_t digits);

// File name part of path without its extension: "/art/walk.qrn" -> "walk".
// A dot inside a folder name is not an extension.
QString NameWithoutExt(const QString& path);

// Path helpers on '/' separated paths.
QString ExtractFileName(const QString& path);   // "/a/b.bmp" -> "b.bmp"
QString ExtractFilePath(const QString& path);   // "/a/b.bmp" -> "/a/" (separator kept)
QString ExtractFileExt(const QString& path);    // "/a/b.bmp" -> ".bmp", "" when none
QString ChangeFileExt(const QString& path, const QString& ext);

// Decimal, or hexadecimal after "$"; leading blanks and a sign allowed.
// Throws Exception("'%s' is not a valid integer value") otherwise.
int32_t StrToInt(const QString& text);
