#pragma once

// The entry point of the checks' image-decoding module (see
// FindingChecksImages.cpp), by the name the checks resolve.
//
// dataRecoveryDecodeImage(format, data, size): whether the `size` bytes at
// `data` decode through Qt's image readers as a picture without a warning
// from the reader; `format` is the lower-case extension ("jpg", "png"), a
// hint only: the content decides. 1 yes, 0 no. Safe to call from several
// threads at once.

extern "C" {
using DataRecoveryDecodeImageFunction = int (*)(const char *format, const char *data, long long size);
}

inline constexpr const char kDecodeImageSymbol[] = "dataRecoveryDecodeImage";
