/*
 * Checks a picture's size, opens the target file and has libpng write the rows into it.
 * WritePngFile owns the FILE and the error text, while WriteRows owns the libpng structs and
 * reports just success or failure.
 */
#include "PngWriter.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The libpng part on its own: libpng reports errors by longjmp back into the setjmp
// frame, so that frame holds no C++ object whose state a longjmp could clobber.
bool WriteRows(FILE* file, const uint8_t* bottomUpRgba, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A libpng error further down returns here with a nonzero value. png and info are set before
    // setjmp and not changed before such a jump, so they can still be freed.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(width) * 4;
    // A height of 3 writes rows 2, 1, 0, which turns the picture upright.
    for (int row = height - 1; row >= 0; --row) {
        png_write_row(png, const_cast<png_bytep>(bottomUpRgba + static_cast<size_t>(row) * stride));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePngFile(const std::string& path, const std::vector<uint8_t>& bottomUpRgba, int width, int height,
                  std::string* error)
{
    if (width < 1 || height < 1 || bottomUpRgba.size() != static_cast<size_t>(width) * height * 4) {
        *error = "no picture to write";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!WriteRows(file, bottomUpRgba.data(), width, height)) {
        std::fclose(file);
        *error = "libpng failed to write " + path;
        return false;
    }
    // Buffered data may reach the disk only now, so a full disk can first show here.
    if (std::fclose(file) != 0) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
