// PNG writing through libpng (Image_WritePNG.h). Errors long-jump back
// here; every path closes the file, which may then be empty or cut short.
#include "sprite/Image_WritePNG.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "extension/File_Access.h"
#include "host/Console.h"
#include "host/Memory_Manager.h"

namespace {

// The limit is checked in bytes on the resolved path, not on the name the caller passed in.
constexpr size_t kMaxPath = 2048;

// A short count raises png_error, which ends in LongJumpError and so unwinds to the setjmp in
// PngWriter::Write.
void WriteToFile(png_structp png, png_bytep data, png_size_t length)
{
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length) png_error(png, "write failed");
}
// Nothing is flushed while libpng writes; buffered bytes go out at fclose, whose result
// write_png_file checks.
void FlushNothing(png_structp) {}
// libpng requires an error handler not to return, hence the jump.
void LongJumpError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// One write; each stage sets the message a failure in it prints.
class PngWriter {
public:
    explicit PngWriter(FILE* file) : m_file(file) {}
    // Also covers a failed write: the jump lands inside Write, which then returns normally, so the
    // rows and the png structs are released here.
    ~PngWriter()
    {
        MemoryManager::Free(m_rows);
        if (m_png) png_destroy_write_struct(&m_png, m_info ? &m_info : nullptr);
    }

    bool Write(const uint8_t* pixels, uint32_t width, uint32_t height)
    {
        m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, LongJumpError, IgnoreWarning);
        if (!m_png) return Fail("[write_png_file] png_create_write_struct failed\n");
        m_info = png_create_info_struct(m_png);
        if (!m_info) return Fail("[write_png_file] png_create_info_struct failed\n");
        m_stage = "[write_png_file] Error during init_io\n";
        // Must come before the first libpng call that can raise an error through the jump. A jump
        // back makes setjmp return 1, and m_stage then names the stage that was running.
        if (setjmp(png_jmpbuf(m_png))) return Fail(m_stage);
        png_set_write_fn(m_png, m_file, WriteToFile, FlushNothing);
        m_stage = "[write_png_file] Error during writing header\n";
        png_set_IHDR(m_png, m_info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(m_png, m_info);
        m_stage = "[write_png_file] Error during writing bytes";
        // Holds row pointers into the caller's pixels, not a copy. It is a member so that the
        // destructor can free it after a jump.
        m_rows = static_cast<png_bytep*>(MemAlloc(uint64_t(height) * sizeof(png_bytep)));
        for (uint32_t y = 0; y < height; ++y)
            m_rows[y] = const_cast<png_bytep>(pixels) + uint64_t(y) * width * 4;
        png_write_image(m_png, m_rows);
        m_stage = "[write_png_file] Error during end of write";
        png_write_end(m_png, nullptr);
        return true;
    }

private:
    bool Fail(const char* message)
    {
        MainConsole.Output("%s", message);
        return false;
    }

    FILE* m_file;
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
    png_bytep* m_rows = nullptr;
    // Volatile, so that the value read after the jump is the last one stored.
    const char* volatile m_stage = "";
};

}  // namespace

bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0) return false;
    const std::string path = FileAccess_WriteSide(name);
    if (path.empty() || path.size() > kMaxPath) return false;
    FileAccess_CreateFolders(path);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // The inner scope destroys the writer, and with it the libpng state, before the file is
    // closed.
    bool ok;
    {
        PngWriter writer(file);
        ok = writer.Write(pixels, uint32_t(width), uint32_t(height));
    }
    // Closing writes out what is still buffered, so a full disk may show up here first; it turns a
    // successful write into a failure.
    if (std::fclose(file) != 0) ok = false;
    return ok;
}
