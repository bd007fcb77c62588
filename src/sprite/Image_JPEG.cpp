// JPEG reading through libjpeg (the 6b interface). The memory source never
// reads past the data: when it runs out it supplies a fake end-of-image
// marker, so a cut file ends the decode instead of reading on. Library
// errors long-jump back here instead of exiting the process, and its
// warnings are not printed.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "host/Memory_Manager.h"
#include "sprite/Image_Decode.h"

namespace {

// base must stay the first member: libjpeg only knows a jpeg_error_mgr pointer, and ErrorExit
// casts it back to reach jump.
struct ErrorManager {
    jpeg_error_mgr base;
    jmp_buf jump;
};

// libjpeg requires error_exit not to return. The jump lands in the setjmp of whichever method,
// Open or Read, armed the buffer last.
void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void SilentMessage(j_common_ptr) {}

const JOCTET kFakeEnd[2] = {0xFF, JPEG_EOI};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}
// Called when the buffer is empty, which here means the data has run out. Returning TRUE reports
// that bytes are available, where FALSE would ask the library to suspend; repeated calls supply
// the same marker again.
boolean FillInput(j_decompress_ptr info)
{
    info->src->next_input_byte = kFakeEnd;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}
// A skip longer than what is left goes straight to the fake end: with 100 bytes remaining and a
// count of 300, the next bytes read are the marker. Comparing first also keeps bytes_in_buffer
// from wrapping below zero.
void SkipInput(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    if (size_t(count) > info->src->bytes_in_buffer) {
        FillInput(info);
        return;
    }
    info->src->next_input_byte += count;
    info->src->bytes_in_buffer -= size_t(count);
}

class JpegDecoder {
public:
    // Makes no library call that could fail, because no setjmp is armed yet. The data is not
    // copied and must outlive the decoder.
    JpegDecoder(const uint8_t* data, uint64_t length)
    {
        m_info.err = jpeg_std_error(&m_error.base);
        m_error.base.error_exit = ErrorExit;
        m_error.base.output_message = SilentMessage;
        m_source.init_source = InitSource;
        m_source.fill_input_buffer = FillInput;
        m_source.skip_input_data = SkipInput;
        m_source.resync_to_restart = jpeg_resync_to_restart;
        m_source.term_source = TermSource;
        m_source.next_input_byte = data;
        m_source.bytes_in_buffer = size_t(length);
    }
    ~JpegDecoder()
    {
        if (m_created) jpeg_destroy_decompress(&m_info);
    }

    // The header; false on a fault or a side over the limit.
    bool Open(int32_t* width, int32_t* height)
    {
        if (setjmp(m_error.jump)) return false;
        jpeg_create_decompress(&m_info);
        // Set only after creation returned, so a jump out of it does not make the destructor
        // destroy an unfinished object.
        m_created = true;
        // Progressive images keep whole coefficient buffers; cap them.
        m_info.mem->max_memory_to_use = 512L << 20;
        // Must follow the creation, which clears the whole structure except for the error manager.
        m_info.src = &m_source;
        int rc;
        while ((rc = jpeg_read_header(&m_info, TRUE)) == JPEG_HEADER_TABLES_ONLY) {}
        if (rc != JPEG_HEADER_OK) return false;
        if (m_info.image_width == 0 || m_info.image_height == 0 ||
            m_info.image_width > uint32_t(kImageMaxSide) || m_info.image_height > uint32_t(kImageMaxSide))
            return false;
        // Fills output_width and output_height without starting the decompression, so
        // ReadJPEG_GetSize gets its answer from the header alone.
        jpeg_calc_output_dimensions(&m_info);
        *width = int32_t(m_info.output_width);
        *height = int32_t(m_info.output_height);
        return true;
    }

    // The scanlines into a new buffer (output width x height x 4).
    uint8_t* Read()
    {
        // Armed again because the buffer set in Open died when Open returned. Both buffers are
        // members, as locals changed after setjmp have no reliable value after the jump. Keep
        // locals with destructors out of this method, since the jump would skip them.
        if (setjmp(m_error.jump)) {
            MemoryManager::Free(m_row);
            MemoryManager::Free(m_pixels);
            m_row = m_pixels = nullptr;
            return nullptr;
        }
        jpeg_start_decompress(&m_info);
        const uint64_t w = m_info.output_width, h = m_info.output_height;
        const int components = m_info.output_components;
        m_pixels = static_cast<uint8_t*>(MemAlloc(w * h * 4, true));
        m_row = static_cast<uint8_t*>(MemAlloc(w * uint64_t(components)));
        // Uses the same exit as a library error, so whichever buffer was obtained is released in
        // one place.
        if (!m_pixels || !m_row) longjmp(m_error.jump, 1);
        while (m_info.output_scanline < m_info.output_height) {
            // Worked out before the read, which advances output_scanline by one.
            uint8_t* out = m_pixels + uint64_t(m_info.output_scanline) * w * 4;
            JSAMPROW row = m_row;
            // Anything but one row means no progress; without the jump the loop could spin
            // forever.
            if (jpeg_read_scanlines(&m_info, &row, 1) != 1) longjmp(m_error.jump, 1);
            for (uint64_t x = 0; x < w; ++x, out += 4) {
                const uint8_t* in = m_row + x * uint64_t(components);
                if (components == 1) {
                    // Grey is spread over three channels: 128 becomes 128, 128, 128, 255.
                    out[0] = out[1] = out[2] = in[0], out[3] = 0xFF;
                } else if (components == 3) {
                    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 0xFF;
                } else if (components == 4) {
                    std::memcpy(out, in, 4);
                }
            }
        }
        // May still raise an error; both members are still set at this point, so the handler above
        // frees them.
        jpeg_finish_decompress(&m_info);
        MemoryManager::Free(m_row);
        m_row = nullptr;
        uint8_t* pixels = m_pixels;
        m_pixels = nullptr;
        return pixels;
    }

private:
    jpeg_decompress_struct m_info{};
    ErrorManager m_error{};
    jpeg_source_mgr m_source{};
    bool m_created = false;
    uint8_t* m_row = nullptr;
    uint8_t* m_pixels = nullptr;
};

}  // namespace

// The caller's sizes are written only once the pixels exist, so every failure leaves both at -1.
uint8_t* ReadJPEG(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data || length == 0) return nullptr;
    JpegDecoder decoder(data, length);
    int32_t w, h;
    if (!decoder.Open(&w, &h)) return nullptr;
    uint8_t* pixels = decoder.Read();
    if (!pixels) return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

bool ReadJPEG_GetSize(const uint8_t* data, uint64_t length, int32_t* width, int32_t* height)
{
    *width = *height = -1;
    if (!data || length == 0) return false;
    JpegDecoder decoder(data, length);
    int32_t w, h;
    if (!decoder.Open(&w, &h)) return false;
    *width = w;
    *height = h;
    return true;
}
