#pragma once

// The password of every database in the seed corpus; the fuzz targets decipher with its keys.
inline constexpr const char* kFuzzPassword = "ключ-fuzz";
