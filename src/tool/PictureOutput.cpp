/*
 * Decides the format a picture is written in and writes it to a file or to standard output.
 * ChoosePictureFormat settles the format from --format, then the output's extension, then a
 * caller's fallback, in that order. WritePicture sends a PNG bound for a named file straight to
 * WritePNG. Every other picture is first encoded whole into memory, by EncodePNG or the TurboJPEG
 * encoder here, and is then either written to standard output in a loop or handed to
 * platform::ReplaceFileAtomically.
 */
#include "PictureOutput.h"

#include "ConvertFiles.h"
#include "Files.h"
#include "ToolCommon.h"

#include <turbojpeg.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace vorlan::tool {

namespace {

// Quality 90 with 4:2:0 chroma: the usual balance for pictures of models, whose edges matter more than
// their colours' fine detail.
constexpr int kJpegQuality = 90;

bool EncodeJPEG(const RenderedImage& image, std::string& bytes, std::string& error) {
    // The handle is owned with tjDestroy as its deleter, so each return below releases it.
    const std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    if (!encoder) {
        error = "the JPEG encoder could not start";
        return false;
    }
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // A pitch of 0 lets TurboJPEG take each row as Width times four bytes of RGBA. out starts null
    // so the library allocates the buffer and reports its length in size.
    if (tjCompress2(encoder.get(), image.Rgba.data(), image.Width, 0, image.Height, TJPF_RGBA, &out, &size, TJSAMP_420,
                    kJpegQuality, TJFLAG_ACCURATEDCT) != 0) {
        error = tjGetErrorStr2(encoder.get());
        tjFree(out);
        return false;
    }
    // The bytes are copied out before tjFree releases the library's buffer.
    bytes.assign(reinterpret_cast<const char*>(out), size);
    tjFree(out);
    return true;
}

}  // namespace

PictureFormat ParsePictureFormat(const std::string& text) {
    if (text == "png") return PictureFormat::Png;
    if (text == "jpeg" || text == "jpg") return PictureFormat::Jpeg;
    throw UsageError("--format takes png or jpeg, not '" + text + "'");
}

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
    const std::string ext = convert::LowerExtension(path);
    if (ext == ".png") return PictureFormat::Png;
    if (ext == ".jpg" || ext == ".jpeg") return PictureFormat::Jpeg;
    return std::nullopt;
}

const char* PictureExtension(PictureFormat format) { return format == PictureFormat::Png ? ".png" : ".jpg"; }

// For example, "shot.gif" with a fallback becomes the fallback, and without one it raises. "shot"
// with neither --format nor a fallback raises at the end, and "-" with nothing asked is written as
// PNG.
PictureFormat ChoosePictureFormat(const std::string& output, std::optional<PictureFormat> asked,
                                  std::optional<PictureFormat> fallback) {
    std::optional<PictureFormat> named;
    if (output != "-") named = PictureFormatOf(output);
    if (asked && named && *asked != *named)
        throw UsageError("the extension of " + output + " names another format than --format");
    // A picture under an extension of another kind (.gif, .bmp) would mislead whoever opens it. Thumbnails are
    // the exception: file managers name their outputs as they like, and a thumbnail is a PNG.
    const bool otherExtension = output != "-" && !named && !convert::LowerExtension(output).empty();
    if (otherExtension && !fallback)
        throw UsageError("cannot write a picture named " + output + ": its extension is not .png, .jpg or .jpeg");
    if (asked) return *asked;
    if (named) return *named;
    if (output == "-") return PictureFormat::Png;
    if (fallback) return *fallback;
    throw UsageError("cannot tell the picture format of " + output + " from its extension (.png, .jpg)");
}

bool WriteStandardOutput(const std::string& bytes, std::string& error) {
    // write may take fewer bytes than offered, so the loop resumes at done. An interrupted call is
    // retried, and a return of 0 is treated as failure rather than looping forever.
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::string("standard output: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WritePicture(const std::string& output, const RenderedImage& image, PictureFormat format, bool withAlpha,
                  std::string& error) {
    if (format == PictureFormat::Png && output != "-") return WritePNG(output, image, withAlpha, error);
    std::string bytes;
    const bool encoded =
        format == PictureFormat::Png ? EncodePNG(image, withAlpha, bytes, error) : EncodeJPEG(image, bytes, error);
    if (!encoded) return false;
    if (output == "-") return WriteStandardOutput(bytes, error);
    std::string why;
    if (!platform::ReplaceFileAtomically(output, bytes, &why)) {
        error = output + ": " + why;
        return false;
    }
    return true;
}

}  // namespace vorlan::tool
