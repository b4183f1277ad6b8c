#include "content/ContentImageDecoder.h"

#include "content/ImageFileHeader.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <png.h>
#include <jpeglib.h>
#include <jerror.h>

// The libraries report a failure by jumping back to the start of the step under way: reading the
// header, or decoding the pixels. The functions they jump through and back into hold plain data
// only (the decode states below and their own local pointers): no object with a destructor lives
// in any of those frames, so a jump skips nothing that would need to run. The framework's image
// is made between the two steps, in a frame that no jump crosses, and the libraries write its
// rows through plain pointers.
namespace
{
    constexpr int jpegMaximumScans = 100;       // encoders write about ten; a thousand cost seconds

    //==============================================================================================
    // Blocks handed to the PNG library carry their size in front, so that what the decoder holds
    // can be counted against its allowance.
    constexpr size_t blockHeader = alignof (std::max_align_t) > sizeof (size_t) ? alignof (std::max_align_t) : sizeof (size_t);

    void* countedAllocate (size_t& held, size_t allowance, size_t bytes)
    {
        if (held > allowance || bytes > allowance - held || allowance - held - bytes < blockHeader)
            return nullptr;

        auto* block = static_cast<unsigned char*> (std::malloc (bytes + blockHeader));

        if (block == nullptr)
            return nullptr;

        std::memcpy (block, &bytes, sizeof bytes);
        held += bytes + blockHeader;
        return block + blockHeader;
    }

    void countedFree (size_t& held, void* pointer)
    {
        if (pointer == nullptr)
            return;

        auto* block = static_cast<unsigned char*> (pointer) - blockHeader;
        size_t bytes = 0;
        std::memcpy (&bytes, block, sizeof bytes);
        held -= bytes + blockHeader;
        std::free (block);
    }

    void copyMessage (char* target, size_t capacity, const char* text)
    {
        std::snprintf (target, capacity, "%s", text != nullptr ? text : "");
    }

    //==============================================================================================
    /** One PNG decode: the input, the library's structures, the memory held and its allowance,
        and the rows that receive the pixels (B, G, R bytes, then A for a picture with
        transparency). Plain data only. */
    struct PngDecode
    {
        const unsigned char* data;
        size_t size;
        size_t position;
        size_t held;
        size_t allowance;
        png_structp png;
        png_infop info;
        png_bytepp rows;
        png_uint_32 width;
        png_uint_32 height;
        int hasAlpha;
        char message[200];
    };

    PngDecode* pngDecodeOf (png_structp png)         { return static_cast<PngDecode*> (png_get_mem_ptr (png)); }

    png_voidp pngAllocate (png_structp png, png_alloc_size_t bytes)
    {
        auto* decode = pngDecodeOf (png);
        return countedAllocate (decode->held, decode->allowance, bytes);
    }

    void pngFree (png_structp png, png_voidp pointer)
    {
        countedFree (pngDecodeOf (png)->held, pointer);
    }

    [[noreturn]] void pngError (png_structp png, png_const_charp text)
    {
        auto* decode = static_cast<PngDecode*> (png_get_error_ptr (png));
        copyMessage (decode->message, sizeof decode->message, text);
        png_longjmp (png, 1);
    }

    void pngWarning (png_structp, png_const_charp)
    {
        // Warnings concern chunks that are skipped anyway, or fixes the library makes itself.
    }

    /** Reads from memory; running out ends the decode (a truncated chunk can never be waited for). */
    void pngRead (png_structp png, png_bytep target, size_t length)
    {
        auto* decode = static_cast<PngDecode*> (png_get_io_ptr (png));

        if (length > decode->size - decode->position)
            png_error (png, "the file ends inside a chunk");

        std::memcpy (target, decode->data + decode->position, length);
        decode->position += length;
    }

    /** The bytes of a decoded picture's rows, as the framework's image lays them out (rows start
        on four-byte boundaries). */
    size_t imageBytes (size_t width, size_t height, size_t pixelStride)
    {
        return ((width * pixelStride + 3) & ~size_t (3)) * height;
    }

    void endPng (PngDecode* decode)
    {
        if (decode->rows != nullptr)
            countedFree (decode->held, decode->rows);

        decode->rows = nullptr;
        png_destroy_read_struct (&decode->png, decode->info != nullptr ? &decode->info : nullptr, nullptr);
    }

    /** Reads the PNG header and sets up the decode of the pixels into rows still to be filled in
        (decode->rows, decode->height of them); the pixels the rows will hold count against the
        allowance. False with decode->message set, and the library's structures gone, on failure. */
    bool startPng (PngDecode* decode)
    {
        decode->png = png_create_read_struct_2 (PNG_LIBPNG_VER_STRING, decode, pngError, pngWarning,
                                                decode, pngAllocate, pngFree);

        if (decode->png == nullptr)
        {
            copyMessage (decode->message, sizeof decode->message, "the PNG decoder could not start");
            return false;
        }

        decode->info = png_create_info_struct (decode->png);

        if (decode->info == nullptr)
        {
            endPng (decode);
            copyMessage (decode->message, sizeof decode->message, "the PNG decoder could not start");
            return false;
        }

        // decode->png and decode->info do not change from here on.
        if (setjmp (png_jmpbuf (decode->png)) != 0)
        {
            endPng (decode);
            return false;
        }

        auto* png = decode->png;
        auto* info = decode->info;
        png_set_read_fn (png, decode, pngRead);
        png_set_user_limits (png, (png_uint_32) ContentImageDecoder::maximumSide, (png_uint_32) ContentImageDecoder::maximumSide);
        png_set_chunk_cache_max (png, 64);
        png_set_chunk_malloc_max (png, 4 * 1024 * 1024);

        // Only the chunks that make the picture are read; text, colour profiles and the rest are
        // skipped unseen.
        png_set_keep_unknown_chunks (png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

        png_read_info (png, info);

        int bitDepth = 0, colourType = 0;
        png_get_IHDR (png, info, &decode->width, &decode->height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

        if (! ContentImageDecoder::acceptsSize ((juce::int64) decode->width, (juce::int64) decode->height))
        {
            std::snprintf (decode->message, sizeof decode->message, "it declares %u x %u pixels",
                           (unsigned) decode->width, (unsigned) decode->height);
            endPng (decode);
            return false;
        }

        decode->hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid (png, info, PNG_INFO_tRNS) != 0;

        png_set_expand (png);           // palette to RGB, grey below 8 bits to 8, tRNS to alpha
        png_set_strip_16 (png);
        png_set_gray_to_rgb (png);
        png_set_bgr (png);

        if (decode->hasAlpha && (colourType & PNG_COLOR_MASK_ALPHA) == 0)
            png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);   // replaced by the tRNS alpha

        png_set_interlace_handling (png);
        png_read_update_info (png, info);

        if (png_get_rowbytes (png, info) != (size_t) decode->width * (decode->hasAlpha ? 4 : 3))
            png_error (png, "unexpected pixel layout");

        const auto pixelBytes = imageBytes (decode->width, decode->height, decode->hasAlpha ? 4 : 3);

        if (decode->held > decode->allowance || pixelBytes > decode->allowance - decode->held)
            png_error (png, "the decoded picture would pass the memory limit");

        decode->held += pixelBytes;
        decode->rows = static_cast<png_bytepp> (countedAllocate (decode->held, decode->allowance, sizeof (png_bytep) * decode->height));

        if (decode->rows == nullptr)
            png_error (png, "the decoded picture would pass the memory limit");

        return true;
    }

    /** Decodes the pixels into the rows that startPng left for them; the library's structures are
        gone afterwards. False with decode->message set on failure. */
    bool finishPng (PngDecode* decode)
    {
        if (setjmp (png_jmpbuf (decode->png)) != 0)
        {
            endPng (decode);
            return false;
        }

        png_read_image (decode->png, decode->rows);     // the chunks after the pixels are never read
        endPng (decode);
        return true;
    }

    //==============================================================================================
    /** One JPEG decode: the library's structures, the input and where the rows go (B, G, R bytes,
        lineStride bytes apart from firstRow on). Plain data only. */
    struct JpegDecode
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr errors;
        jpeg_progress_mgr progress;
        std::jmp_buf jump;
        const unsigned char* data;
        size_t size;
        size_t allowance;
        unsigned char* firstRow;
        size_t lineStride;
        JDIMENSION width;
        JDIMENSION height;
        char message[JMSG_LENGTH_MAX + 64];
    };

    JpegDecode* jpegDecodeOf (j_common_ptr info)     { return static_cast<JpegDecode*> (info->client_data); }

    [[noreturn]] void jpegError (j_common_ptr info)
    {
        auto* decode = jpegDecodeOf (info);

        if (info->err->msg_code == JERR_NO_BACKING_STORE || info->err->msg_code == JERR_OUT_OF_MEMORY)
            copyMessage (decode->message, sizeof decode->message, "the decode would pass the memory limit");
        else
            (*info->err->format_message) (info, decode->message);

        std::longjmp (decode->jump, 1);
    }

    /** Warnings (corrupt data the library would paper over) end the decode like errors: they are
        what makes a hostile file slow, and no picture the service makes has any. */
    void jpegMessage (j_common_ptr info, int level)
    {
        if (level < 0)
            jpegError (info);
    }

    void jpegSilence (j_common_ptr) {}

    void jpegProgress (j_common_ptr info)
    {
        auto* decode = jpegDecodeOf (info);

        if (decode->info.input_scan_number > jpegMaximumScans)
        {
            std::snprintf (decode->message, sizeof decode->message, "it has more than %d scans", jpegMaximumScans);
            std::longjmp (decode->jump, 1);
        }
    }

    /** Reads the JPEG header and sets up the decode of the pixels into rows still to be placed
        (decode->firstRow and decode->lineStride); the pixels count against the allowance. False
        with decode->message set, and the library's structures gone, on failure. */
    bool startJpeg (JpegDecode* decode)
    {
        decode->info.err = jpeg_std_error (&decode->errors);
        decode->errors.error_exit = jpegError;
        decode->errors.emit_message = jpegMessage;
        decode->errors.output_message = jpegSilence;

        if (setjmp (decode->jump) != 0)
        {
            jpeg_destroy_decompress (&decode->info);
            return false;
        }

        jpeg_create_decompress (&decode->info);
        decode->info.client_data = decode;
        decode->progress.progress_monitor = jpegProgress;
        decode->info.progress = &decode->progress;
        jpeg_mem_src (&decode->info, decode->data, (unsigned long) decode->size);

        jpeg_read_header (&decode->info, TRUE);
        decode->width = decode->info.image_width;
        decode->height = decode->info.image_height;

        if (! ContentImageDecoder::acceptsSize ((juce::int64) decode->width, (juce::int64) decode->height))
        {
            std::snprintf (decode->message, sizeof decode->message, "it declares %u x %u pixels",
                           (unsigned) decode->width, (unsigned) decode->height);
            jpeg_destroy_decompress (&decode->info);
            return false;
        }

        decode->info.out_color_space = JCS_EXT_BGR;
        jpeg_calc_output_dimensions (&decode->info);

        if (decode->info.output_width != decode->width || decode->info.output_height != decode->height
            || decode->info.output_components != 3)
        {
            copyMessage (decode->message, sizeof decode->message, "unexpected pixel layout");
            jpeg_destroy_decompress (&decode->info);
            return false;
        }

        const auto pixelBytes = imageBytes (decode->width, decode->height, 3);

        if (pixelBytes >= decode->allowance)
        {
            copyMessage (decode->message, sizeof decode->message, "the decoded picture would pass the memory limit");
            jpeg_destroy_decompress (&decode->info);
            return false;
        }

        // The library's own buffers (whole-picture coefficients for progressive files) share what
        // the pixels leave; beyond it the library fails instead of asking for more.
        decode->info.mem->max_memory_to_use = (long) (decode->allowance - pixelBytes);
        return true;
    }

    /** Decodes the pixels into the rows that startJpeg left to be placed; the library's structures
        are gone afterwards. False with decode->message set on failure. */
    bool finishJpeg (JpegDecode* decode)
    {
        if (setjmp (decode->jump) != 0)
        {
            jpeg_destroy_decompress (&decode->info);
            return false;
        }

        jpeg_start_decompress (&decode->info);

        while (decode->info.output_scanline < decode->height)
        {
            JSAMPROW row = decode->firstRow + decode->lineStride * decode->info.output_scanline;

            if (jpeg_read_scanlines (&decode->info, &row, 1) != 1)
            {
                copyMessage (decode->message, sizeof decode->message, "the decoder stopped early");
                std::longjmp (decode->jump, 1);
            }
        }

        jpeg_destroy_decompress (&decode->info);   // what follows the last row is never read
        return true;
    }

    //==============================================================================================
    juce::Image pngImage (const unsigned char* data, size_t size, size_t allowance, juce::String& whyRefused)
    {
        PngDecode decode {};
        decode.data = data;
        decode.size = size;
        decode.allowance = allowance;

        if (! startPng (&decode))
        {
            whyRefused = "PNG: " + juce::String (decode.message);
            return {};
        }

        // The library writes straight into the image's rows: a picture with transparency as
        // B, G, R, A bytes, which are premultiplied in place, an opaque one as B, G, R bytes.
        const auto width = (int) decode.width, height = (int) decode.height;
        juce::Image image (decode.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        if (bitmap.pixelStride != (decode.hasAlpha ? 4 : 3))
        {
            endPng (&decode);
            whyRefused = "PNG: unexpected pixel layout";
            return {};
        }

        for (int y = 0; y < height; ++y)
            decode.rows[y] = bitmap.getLinePointer (y);

        if (! finishPng (&decode))
        {
            whyRefused = "PNG: " + juce::String (decode.message);
            return {};
        }

        if (decode.hasAlpha)
            for (int y = 0; y < height; ++y)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (y));

                for (int x = 0; x < width; ++x)
                    pixel[x].premultiply();
            }

        return image;
    }

    juce::Image jpegImage (const unsigned char* data, size_t size, size_t allowance, juce::String& whyRefused)
    {
        // Too large for the stack of a loader thread in debug builds: on the heap, as plain data.
        struct Free { void operator() (JpegDecode* state) const { std::free (state); } };
        std::unique_ptr<JpegDecode, Free> decode (static_cast<JpegDecode*> (std::calloc (1, sizeof (JpegDecode))));

        if (decode == nullptr)
        {
            whyRefused = "JPEG: no memory for the decoder";
            return {};
        }

        decode->data = data;
        decode->size = size;
        decode->allowance = allowance;

        if (! startJpeg (decode.get()))
        {
            whyRefused = "JPEG: " + juce::String (decode->message);
            return {};
        }

        // The library writes straight into the image's rows, as B, G, R bytes.
        juce::Image image (juce::Image::RGB, (int) decode->width, (int) decode->height, false);
        const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);

        if (bitmap.pixelStride != 3)
        {
            jpeg_destroy_decompress (&decode->info);
            whyRefused = "JPEG: unexpected pixel layout";
            return {};
        }

        decode->firstRow = bitmap.getLinePointer (0);
        decode->lineStride = (size_t) bitmap.lineStride;

        if (! finishJpeg (decode.get()))
        {
            whyRefused = "JPEG: " + juce::String (decode->message);
            return {};
        }

        return image;
    }
}

//==================================================================================================
ContentImageDecoder::Format ContentImageDecoder::sniffFormat (const void* data, size_t size)
{
    static const unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };
    static const unsigned char jpegSignature[] = { 0xff, 0xd8, 0xff };
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes != nullptr && size >= sizeof pngSignature && std::memcmp (bytes, pngSignature, sizeof pngSignature) == 0)
        return Format::png;

    if (bytes != nullptr && size >= sizeof jpegSignature && std::memcmp (bytes, jpegSignature, sizeof jpegSignature) == 0)
        return Format::jpeg;

    return Format::none;
}

juce::Image ContentImageDecoder::decode (const void* data, size_t size, juce::String& whyRefused, size_t memoryAllowance)
{
    whyRefused = {};

    if ((juce::int64) size > maximumFileBytes)
    {
        whyRefused = "it is larger than " + juce::String (maximumFileBytes) + " bytes";
        return {};
    }

    switch (sniffFormat (data, size))
    {
        case Format::png:   return pngImage (static_cast<const unsigned char*> (data), size, memoryAllowance, whyRefused);
        case Format::jpeg:  return jpegImage (static_cast<const unsigned char*> (data), size, memoryAllowance, whyRefused);
        case Format::none:  break;
    }

    whyRefused = "it is neither PNG nor JPEG";
    return {};
}

bool ContentImageDecoder::checkStructure (const void* data, size_t size, juce::String& whyRefused)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    const auto bigEndian32 = [bytes] (size_t at)
    {
        return (uint32_t (bytes[at]) << 24) | (uint32_t (bytes[at + 1]) << 16) | (uint32_t (bytes[at + 2]) << 8) | uint32_t (bytes[at + 3]);
    };

    whyRefused = {};

    switch (sniffFormat (data, size))
    {
        case Format::png:
        {
            // Chunks: length, type, data, checksum; the header first, the end chunk last.
            for (size_t at = 8, index = 0;; ++index)
            {
                if (size - at < 12 || bigEndian32 (at) > size - at - 12)
                {
                    whyRefused = "a chunk runs past the end of the file";
                    return false;
                }

                const auto length = bigEndian32 (at);

                if (index == 0 && std::memcmp (bytes + at + 4, "IHDR", 4) != 0)
                {
                    whyRefused = "it does not start with its header chunk";
                    return false;
                }

                if (std::memcmp (bytes + at + 4, "IEND", 4) == 0)
                    return true;

                at += 12 + (size_t) length;
            }
        }

        case Format::jpeg:
        {
            // Segments after the start marker: markers without data, segments with a length, and
            // after each scan header the scan's data up to the next marker that is no restart.
            int scans = 0;

            for (size_t at = 2; at < size;)
            {
                if (bytes[at] != 0xff)
                {
                    whyRefused = "a segment does not start with a marker";
                    return false;
                }

                while (at < size && bytes[at] == 0xff)
                    ++at;

                if (at >= size)
                    break;

                const auto marker = bytes[at++];

                if (marker == 0xd9)
                    return true;

                if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
                    continue;

                if (size - at < 2 || ((size_t (bytes[at]) << 8) | bytes[at + 1]) < 2
                    || ((size_t (bytes[at]) << 8) | bytes[at + 1]) > size - at)
                {
                    whyRefused = "a segment runs past the end of the file";
                    return false;
                }

                at += (size_t (bytes[at]) << 8) | bytes[at + 1];

                if (marker == 0xda)
                {
                    if (++scans > jpegMaximumScans)
                    {
                        whyRefused = "it has more than " + juce::String (jpegMaximumScans) + " scans";
                        return false;
                    }

                    while (at + 1 < size && ! (bytes[at] == 0xff && bytes[at + 1] != 0 && bytes[at + 1] != 0xff
                                               && ! (bytes[at + 1] >= 0xd0 && bytes[at + 1] <= 0xd7)))
                        ++at;

                    if (at + 1 >= size)
                        break;
                }
            }

            whyRefused = "it ends before its end marker";
            return false;
        }

        case Format::none:
            break;
    }

    whyRefused = "it is no PNG or JPEG picture";
    return false;
}

juce::Image ContentImageDecoder::decodeFile (const juce::File& file, juce::String& whyRefused)
{
    whyRefused = {};

    if (! file.existsAsFile())
    {
        whyRefused = "it is missing";
        return {};
    }

    // Pipes and devices report no size: they are refused here, before anything opens them.
    const auto size = file.getSize();

    if (size <= 0 || size > maximumFileBytes)
    {
        whyRefused = size <= 0 ? juce::String ("it is empty or no regular file")
                               : "it is larger than " + juce::String (maximumFileBytes) + " bytes";
        return {};
    }

    juce::HeapBlock<char> bytes ((size_t) size);
    juce::FileInputStream stream (file);

    if (! stream.openedOk() || stream.read (bytes.get(), (int) size) != (int) size)
    {
        whyRefused = "it could not be read";
        return {};
    }

    return decode (bytes.get(), (size_t) size, whyRefused);
}

juce::Image ContentImageDecoder::loadFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::String whyRefused;
    auto image = decodeFile (file, whyRefused);

    if (! image.isValid())
        juce::Logger::writeToLog (refusalLogLine (file.getFullPathName(), whyRefused));

    return image;
}

bool ContentImageDecoder::acceptsFile (const juce::File& file)
{
    ImageFileHeader header;
    return ImageFileHeader::readCheckedFile (file, header) || loadFile (file).isValid();
}

juce::String ContentImageDecoder::refusalLogLine (const juce::String& source, const juce::String& whyRefused)
{
    return "Venue Simulacrum: the picture " + source + " was refused (" + whyRefused
         + ") and counts as missing";
}
