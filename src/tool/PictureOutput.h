// Where render and thumbnail put a picture: a file (whole or not at all) or standard output ("-"), as PNG or
// JPEG. The format comes from --format or from the output's extension, and the two never disagree: a picture
// is never written under an extension that names another format.
#pragma once

#include "ModelRender.h"

#include <optional>
#include <string>

namespace vorlan::tool {

enum class PictureFormat { Png, Jpeg };

// --format png|jpeg (jpg too); raises UsageError for anything else.
PictureFormat ParsePictureFormat(const std::string& text);
// The format a file name's extension names; empty for an extension that names no picture format.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);
// The format to write `output` in: `asked` when given, else the extension's, else (for "-", or where
// `fallback` is given) the fallback. Raises UsageError when the extension names another format than `asked`,
// or when nothing says which format to write.
PictureFormat ChoosePictureFormat(const std::string& output, std::optional<PictureFormat> asked,
                                  std::optional<PictureFormat> fallback);
const char* PictureExtension(PictureFormat format);

// Writes the picture; false with the reason in `error`. JPEG has no transparency: the caller refuses
// withAlpha for it first.
bool WritePicture(const std::string& output, const RenderedImage& image, PictureFormat format, bool withAlpha,
                  std::string& error);

// Writes all of bytes to standard output; false with the reason in `error`.
bool WriteStandardOutput(const std::string& bytes, std::string& error);

}  // namespace vorlan::tool
