// JPEG coding over libjpeg's standard API: our memory source, our file-handle
// destination and an error manager whose error exit jumps back to the codec's
// caller. No C++ object with a destructor lives across a setjmp below.
#include "image/JpegCoding.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

#include "blit/NormalBlitType.h"
#include "core/DataLimits.h"
#include "core/DataSourceName.h"
#include "files/FileHandle.h"
#include "image/Frame.h"
#include "platform/Platform.h"

namespace ql {

namespace {

// Shared by the source and the destination buffers. DestinationTerminate finds the pending byte
// count by subtracting from it, so allocation, refill and flush must use the same value.
constexpr size_t kBufferSize = 4096;

// Memory libjpeg may take for its whole-image buffers (a progressive stream
// keeps every coefficient: 2 bytes per sample, three samples per pixel).
constexpr long kMaxJpegCodecMemory = long(kMaxImageSide) * long(kMaxImageSide) * 6 + (16L << 20);

// The library's standard error manager followed by the jump back.
struct JpegError {
  // Must stay the first member: libjpeg keeps a pointer to the manager, and JpegErrorExit casts
  // that pointer back to JpegError to reach the jump buffer.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr codec) {
  char message[JMSG_LENGTH_MAX];
  codec->err->format_message(codec, message);  // formatted, never shown
  // libjpeg expects error_exit not to return. The jump lands in the setjmp branch of EncodeRows or
  // DecodeRows, which destroys the codec and reports failure.
  std::longjmp(reinterpret_cast<JpegError*>(codec->err)->jump, 1);
}

// A warning leaves the image decodable: the first of an image becomes a
// debugger line naming the data being read; later ones only at trace level 3
// or more.
void JpegEmitMessage(j_common_ptr codec, int level) {
  jpeg_error_mgr* err = codec->err;
  // Negative levels are warnings; zero and above are trace messages, which are dropped here.
  if (level < 0) {
    if (err->num_warnings == 0 || err->trace_level >= 3) {
      char message[JMSG_LENGTH_MAX];
      err->format_message(codec, message);
      CTextString line("JPEG warning in ");
      line += CurrentDataSourceName();
      line += ": ";
      line += message;
      line += "\r\n";
      qlp::DebugOutput(line.GetText());
    }
    // Counted after the test above, so the first warning still sees zero and is printed.
    ++err->num_warnings;
  }
}

void InstallErrorManager(JpegError* error) {
  // Fills in the whole manager, so the two overrides have to come after it.
  jpeg_std_error(&error->manager);
  error->manager.error_exit = JpegErrorExit;
  error->manager.emit_message = JpegEmitMessage;
}

// Called by libjpeg as it reads: a stream with more scans than kMaxJpegScans
// is given up (each scan walks the whole image again).
void JpegProgress(j_common_ptr codec) {
  // The cast below is valid just for a decompressor, as both codec kinds share the common header
  // alone.
  if (!codec->is_decompressor) return;
  // A stream with exactly kMaxJpegScans scans still passes; the next one takes the same error exit
  // as a library error, so DecodeRows does the cleanup.
  if (reinterpret_cast<j_decompress_ptr>(codec)->input_scan_number > kMaxJpegScans) {
    codec->err->msg_code = JERR_NOT_COMPILED;  // any code: the message is never shown
    codec->err->error_exit(codec);
  }
}

// ------------------------------------------------------------ memory source

struct MemorySource {
  // First member for the same reason as in JpegError: the callbacks get codec->src and cast it to
  // MemorySource.
  jpeg_source_mgr manager;
  const uint8_t* data;
  uint32_t length;
  uint32_t position;
  bool started;
  JOCTET buffer[kBufferSize];
};

void SourceInit(j_decompress_ptr codec) { reinterpret_cast<MemorySource*>(codec->src)->started = false; }

// Copies the next piece of the data into the buffer and never suspends: it returns TRUE or leaves
// through the error exit. That is why DecodeRows can count on one row per read call.
boolean SourceFill(j_decompress_ptr codec) {
  auto* source = reinterpret_cast<MemorySource*>(codec->src);
  const uint32_t left = source->length - source->position;
  if (left == 0) {
    // Nothing was ever delivered, so there is no image to save; ERREXIT does not return.
    if (!source->started) ERREXIT(codec, JERR_INPUT_EMPTY);
    WARNMS(codec, JWRN_JPEG_EOF);
    // Truncated data: an invented end-of-image marker lets the decoder finish with what it has
    // instead of asking for more forever.
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = 2;
    return TRUE;
  }
  // With 10000 bytes, successive fills deliver 4096, 4096 and 1808 bytes; the one after that takes
  // the end-of-data branch.
  const uint32_t n = left < kBufferSize ? left : uint32_t(kBufferSize);
  std::memcpy(source->buffer, source->data + source->position, n);
  source->position += n;
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = n;
  source->started = true;
  return TRUE;
}

void SourceSkip(j_decompress_ptr codec, long count) {
  auto* source = reinterpret_cast<MemorySource*>(codec->src);
  if (count <= 0) return;
  if (size_t(count) <= source->manager.bytes_in_buffer) {
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= size_t(count);
    return;
  }
  // Past the buffer: straight through the data (the next fill sees its end).
  const uint64_t beyond = uint64_t(count) - source->manager.bytes_in_buffer;
  // Emptying the buffer makes libjpeg call SourceFill next. Skipping 5000 bytes with 100 buffered
  // drops those 100 and moves position on by 4900.
  source->manager.bytes_in_buffer = 0;
  const uint32_t left = source->length - source->position;
  // Clamped so that position never passes length; otherwise the unsigned subtraction in SourceFill
  // would wrap to a huge remainder.
  source->position += beyond < left ? uint32_t(beyond) : left;
}

void SourceTerminate(j_decompress_ptr) {}

void InstallMemorySource(j_decompress_ptr codec, const uint8_t* data, uint32_t length) {
  // The source lives in the codec's permanent pool, so jpeg_destroy_decompress releases it. An
  // existing src is reused and must therefore already be a MemorySource.
  if (!codec->src)
    codec->src = static_cast<jpeg_source_mgr*>(
        (*codec->mem->alloc_small)(reinterpret_cast<j_common_ptr>(codec), JPOOL_PERMANENT, sizeof(MemorySource)));
  auto* source = reinterpret_cast<MemorySource*>(codec->src);
  source->manager.init_source = SourceInit;
  source->manager.fill_input_buffer = SourceFill;
  source->manager.skip_input_data = SourceSkip;
  source->manager.resync_to_restart = jpeg_resync_to_restart;
  source->manager.term_source = SourceTerminate;
  // An empty buffer forces a SourceFill on the first read. The caller's data is referenced, not
  // copied as a whole, and must outlive the decoding.
  source->manager.bytes_in_buffer = 0;
  source->manager.next_input_byte = nullptr;
  source->data = data;
  source->length = length;
  source->position = 0;
  source->started = false;
}

// ------------------------------------------------------------ file-handle destination

struct FileDestination {
  // Kept first so that codec->dest can be cast back to FileDestination.
  jpeg_destination_mgr manager;
  CFileHandle* file;
  JOCTET* buffer;
};

void DestinationInit(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
  // Taken from the image pool, which the codec frees on finish or destroy, so nothing here
  // releases it.
  destination->buffer = static_cast<JOCTET*>(
      (*codec->mem->alloc_small)(reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE, kBufferSize));
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kBufferSize;
}

boolean DestinationEmpty(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
  // libjpeg calls this when the buffer is full, so the whole of it is written whatever
  // free_in_buffer says.
  if (destination->file->Write(destination->buffer, uint32_t(kBufferSize)) != kBufferSize)
    ERREXIT(codec, JERR_FILE_WRITE);
  destination->manager.next_output_byte = destination->buffer;
  destination->manager.free_in_buffer = kBufferSize;
  return TRUE;
}

void DestinationTerminate(j_compress_ptr codec) {
  auto* destination = reinterpret_cast<FileDestination*>(codec->dest);
  // The unwritten tail: with 4000 bytes free, 96 are still pending. jpeg_finish_compress calls
  // this, but destroying the codec does not, so a failed encode drops its tail.
  const uint32_t n = uint32_t(kBufferSize - destination->manager.free_in_buffer);
  if (n && destination->file->Write(destination->buffer, n) != n) ERREXIT(codec, JERR_FILE_WRITE);
}

// The codec bodies: plain data only between setjmp and the jumps.
bool EncodeRows(jpeg_compress_struct* codec, JpegError* error, FileDestination* destination, const uint8_t* rgb,
                int width, int height, int pitch, int quality) {
  // Set before the codec is created because creation can fail too. Bytes already flushed to the
  // handle stay there after a failure.
  if (setjmp(error->jump)) {
    jpeg_destroy_compress(codec);
    return false;
  }
  jpeg_create_compress(codec);
  // Assigned after creation, which clears the structure except for the error manager.
  codec->dest = &destination->manager;
  codec->image_width = JDIMENSION(width);
  codec->image_height = JDIMENSION(height);
  codec->input_components = 3;
  codec->in_color_space = JCS_RGB;
  // Chooses its settings from in_color_space, so that must be set first, and the quality is
  // applied on top of these defaults.
  jpeg_set_defaults(codec);
  jpeg_set_quality(codec, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
  jpeg_start_compress(codec, TRUE);
  while (codec->next_scanline < codec->image_height) {
    // The library only reads the row, which makes the const_cast acceptable. The offset is
    // computed in size_t because a large image exceeds the int range.
    JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(codec->next_scanline) * size_t(pitch));
    jpeg_write_scanlines(codec, &row, 1);
  }
  // Flushes through DestinationTerminate and can still jump on a short write, so true is returned
  // only once the last bytes are out.
  jpeg_finish_compress(codec);
  jpeg_destroy_compress(codec);
  return true;
}

// Whether the header's image may be decoded: colour or grey, within the image
// bound, and of the size the caller requires (kAnyJpegSize: any).
bool IsDecodableHeader(const jpeg_decompress_struct* codec, uint64_t requiredPixels) {
  if (codec->jpeg_color_space == JCS_CMYK || codec->jpeg_color_space == JCS_YCCK) return false;
  if (codec->num_components != 1 && codec->num_components != 3) return false;
  if (codec->image_width == 0 || codec->image_height == 0 || codec->image_width > kMaxImageSide ||
      codec->image_height > kMaxImageSide)
    return false;
  // Only the product is compared, in 64 bits: a requirement of 4096 accepts 64 x 64 as well as 128
  // x 32.
  return requiredPixels == kAnyJpegSize || uint64_t(codec->image_width) * codec->image_height == requiredPixels;
}

uint8_t* DecodeRows(jpeg_decompress_struct* codec, JpegError* error, jpeg_progress_mgr* progress,
                    const uint8_t* data, uint32_t length, int* width, int* height, uint64_t requiredPixels) {
  // Changed between setjmp and a possible longjmp; without volatile its value would be
  // indeterminate in the branch below. While still null, the free does nothing.
  uint8_t* volatile output = nullptr;
  if (setjmp(error->jump)) {
    jpeg_destroy_decompress(codec);
    std::free(output);
    return nullptr;
  }
  jpeg_create_decompress(codec);  // clears everything but the error manager
  codec->progress = progress;
  codec->mem->max_memory_to_use = kMaxJpegCodecMemory;
  InstallMemorySource(codec, data, length);
  jpeg_read_header(codec, TRUE);
  // Checked before anything of the image is decoded or allocated.
  if (!IsDecodableHeader(codec, requiredPixels)) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  // Has to be set between reading the header and starting. Grey streams are expanded to three
  // components too, so the loop below handles one layout.
  codec->out_color_space = JCS_RGB;
  jpeg_start_decompress(codec);
  const JDIMENSION w = codec->output_width, h = codec->output_height;
  if (codec->output_components != 3 || w == 0 || h == 0) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  output = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 3));
  if (!output) {
    jpeg_destroy_decompress(codec);
    return nullptr;
  }
  JSAMPARRAY row = (*codec->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(codec), JPOOL_IMAGE, w * 3, 1);
  while (codec->output_scanline < h) {
    jpeg_read_scanlines(codec, row, 1);
    // output_scanline has already advanced past the row just read: after the first row it is 1,
    // giving offset 0.
    uint8_t* out = output + size_t(codec->output_scanline - 1) * w * 3;
    const JSAMPLE* in = row[0];
    for (JDIMENSION x = 0; x < w; ++x, in += 3, out += 3) {
      // libjpeg delivers R, G, B and frames hold B, G, R, so pure red 255, 0, 0 is stored as 0, 0,
      // 255.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  jpeg_finish_decompress(codec);
  jpeg_destroy_decompress(codec);
  *width = int(w);
  *height = int(h);
  // The caller owns the block and releases it with std::free. Width and height are written on this
  // path alone.
  return output;
}

}  // namespace

uint8_t* DecodeJpeg(const uint8_t* data, uint32_t length, int* width, int* height, uint64_t requiredPixels) {
  // Null data with zero length goes on and fails in SourceFill as empty input.
  if (!data && length) return nullptr;
  jpeg_decompress_struct codec;
  JpegError error;
  jpeg_progress_mgr progress;
  // Zeroed so that destroying the codec is harmless if the error exit fires before creation has
  // set up its memory manager.
  std::memset(&codec, 0, sizeof codec);
  std::memset(&progress, 0, sizeof progress);
  InstallErrorManager(&error);
  codec.err = &error.manager;
  progress.progress_monitor = JpegProgress;
  // The codec state lives in this function's frame, outside the one calling setjmp, so its
  // contents stay defined after a jump.
  return DecodeRows(&codec, &error, &progress, data, length, width, height, requiredPixels);
}

bool EncodeJpeg(const uint8_t* rgb, int width, int height, int pitch, int quality, CFileHandle* output) {
  // The side limits are tested before the pitch, which keeps width * 3 from overflowing.
  if (!rgb || width <= 0 || height <= 0 || !output || uint32_t(width) > kMaxJpegSide ||
      uint32_t(height) > kMaxJpegSide || pitch < width * 3)
    return false;
  jpeg_compress_struct codec;
  JpegError error;
  FileDestination destination;
  std::memset(&codec, 0, sizeof codec);
  std::memset(&destination, 0, sizeof destination);
  InstallErrorManager(&error);
  codec.err = &error.manager;
  destination.file = output;
  destination.manager.init_destination = DestinationInit;
  destination.manager.empty_output_buffer = DestinationEmpty;
  destination.manager.term_destination = DestinationTerminate;
  return EncodeRows(&codec, &error, &destination, rgb, width, height, pitch, quality);
}

bool LoadJpeg(CFrame* frame, CFileHandle* input) {
  if (!frame || !input || !input->IsOpen()) return false;
  const int64_t position = input->Tell();
  // Counts from the current position, so a JPEG embedded at the end of a larger file loads as
  // well.
  const int64_t length = int64_t(input->GetLength()) - position;
  if (position < 0 || length <= 0 || uint64_t(length) > kMaxFramePixelBytes) return false;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(size_t(length)));
  if (!data) return false;
  if (input->Read(data, uint32_t(length)) != uint32_t(length)) {
    std::free(data);
    return false;
  }
  int width = 0, height = 0;
  uint8_t* pixels = DecodeJpeg(data, uint32_t(length), &width, &height);
  // The compressed bytes are no longer needed, whether or not decoding succeeded.
  std::free(data);
  if (!pixels) return false;
  // From here nothing fails, which is what keeps the frame unchanged on the earlier returns.
  frame->FreePixels();
  // The old run-length and format flags would misdescribe the plain 24-bit rows set next.
  frame->SetFlags(frame->Flags() & ~(FrameRunLengthMask | FrameFormatMask));
  frame->SetPixels(pixels);
  frame->SetSize(width, height);
  frame->SetBitsPerPixel(24);
  frame->UpdateLayout(width, true);
  return true;
}

bool SaveJpeg(CFrame* frame, CFileHandle* output, int quality) {
  if (!frame || !frame->Pixels() || frame->Width() <= 0 || frame->Height() <= 0) return false;
  const int width = frame->Width(), height = frame->Height();
  uint8_t* rgb = static_cast<uint8_t*>(std::malloc(size_t(width) * height * 3));
  if (!rgb) return false;
  // Run-length 32-bit frames have no plain pixel array to step through, so they take the drawn
  // copy as well.
  if (frame->BitsPerPixel() == 32 && frame->RunLengthKind() == 0) {
    const CBlitSurface surface = frame->PixelSurface();
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = surface.PixelAt(0, y);
      uint8_t* out = rgb + size_t(y) * width * 3;
      for (int x = 0; x < width; ++x, in += 4, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
  } else {
    CFrame copy;
    copy.Create(width, height, 24);
    CRect bounds;
    frame->GetBounds(&bounds);
    // Negating the bounds' corner puts it at (0, 0) of the copy: a left of -10 draws at x = 10.
    copy.BlitFrameAt(frame, -bounds.left, -bounds.top, g_NormalBlitType);
    if (!copy.Pixels()) {
      std::free(rgb);
      return false;
    }
    const CBlitSurface surface = copy.PixelSurface();
    for (int y = 0; y < height; ++y) {
      const uint8_t* in = surface.PixelAt(0, y);
      uint8_t* out = rgb + size_t(y) * width * 3;
      for (int x = 0; x < width; ++x, in += 3, out += 3) out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
  }
  // A null output or a side beyond kMaxJpegSide is rejected in this call, and the temporary rows
  // are freed either way.
  const bool ok = EncodeJpeg(rgb, width, height, width * 3, quality, output);
  std::free(rgb);
  return ok;
}

}  // namespace ql
