/*
 * Writes an MP4 of H.264 video and AAC stereo sound through FFmpeg's libraries into a FILE* the
 * caller opened. Open builds the State: a muxer writing through custom I/O callbacks, a video
 * encoder fed by a converter from RGBA to limited-range BT.709 yuv420p, and an audio encoder fed
 * by a resampler from 16-bit interleaved stereo to planar float through a sample queue. After a
 * successful Open, AddPicture and AddSound may be called in any interleaving; each adds its
 * conversion and encoding time to timings_. Finish encodes the queued sound, drains both encoders
 * and writes the trailer. A failed Open drops the State, so later calls report that the video is
 * not open.
 */
#include "apps/ruvo-capture/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace ruvo::capture {

namespace {

// The resampler runs at this rate on both sides, so the caller's samples must already be at it;
// only the sample format changes.
constexpr int kSampleRate = 44100;
constexpr int kAudioBitRate = 192000;
// The muxer's write buffer comes from av_malloc because the destructor frees it with av_freep.
constexpr int kIoBufferBytes = 1 << 16;
// gop_size is fps times this, so 30 fps gives a key picture at least every 60 pictures.
constexpr int kKeyFrameSeconds = 2;  // a key picture at least this often, for seeking

// Turns a negative library code into "what: reason".
std::string libraryError(const char* what, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return std::string(what) + ": " + text;
}

// Why an encoder did not open: memory when that was the reason, otherwise the library's reason
// with what was asked (never a guess at the picture format).
std::string openingError(const char* encoder, const std::string& request, int code) {
  // Memory is named on its own because the library's text for it says nothing about the encoder.
  if (code == AVERROR(ENOMEM)) return std::string("out of memory for the ") + encoder;
  return libraryError((std::string("the ") + encoder + " could not start for " + request).c_str(),
                      code);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The muxer writes through these into the caller's stream; MP4 seeks back for its index.
int writeToStream(void* opaque, uint8_t* bytes, int size) {
  auto* stream = static_cast<std::FILE*>(opaque);
  return std::fwrite(bytes, 1, static_cast<size_t>(size), stream) == static_cast<size_t>(size)
             ? size
             : AVERROR(EIO);
}

// An AVSEEK_SIZE request asks for the stream's total size without moving: the size is measured at
// the end, then the earlier position is restored.
int64_t seekInStream(void* opaque, int64_t offset, int whence) {
  auto* stream = static_cast<std::FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    const off_t here = ftello(stream);
    if (fseeko(stream, 0, SEEK_END) != 0) return AVERROR(EIO);
    const off_t size = ftello(stream);
    fseeko(stream, here, SEEK_SET);
    return size;
  }
  // AVSEEK_FORCE is masked off so that only SEEK_SET, SEEK_CUR or SEEK_END reaches fseeko. The new
  // position is returned, as the callback must.
  if (fseeko(stream, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(EIO);
  return ftello(stream);
}

// yuv420p halves chroma in both directions, so both sides must be even: 321 becomes 322 and 320
// stays 320.
int32_t evenUp(int32_t side) { return side + (side & 1); }

}  // namespace

// Owns every library object of one open video. The destructor frees them with functions that
// accept null, so a State whose Open stopped halfway is freed in the same way.
struct VideoWriter::State {
  VideoFormat format;
  int32_t encodedWidth = 0, encodedHeight = 0;
  AVFormatContext* container = nullptr;
  AVIOContext* io = nullptr;
  bool headerWritten = false;

  const AVCodec* videoCodec = nullptr;
  AVCodecContext* video = nullptr;
  AVStream* videoStream = nullptr;
  SwsContext* scaler = nullptr;
  AVFrame* picture = nullptr;
  std::vector<uint8_t> padded;  // RGBA at the encoded size, for odd sides
  // Used as the picture's pts; with a time base of 1/fps, that is simply the picture's index.
  int64_t picturesAdded = 0;

  const AVCodec* audioCodec = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* resampler = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVFrame* soundFrame = nullptr;
  // Used as the sound frame's pts in samples, matching the audio time base of 1/kSampleRate.
  int64_t soundFramesEncoded = 0;

  AVPacket* packet = nullptr;

  ~State() {
    av_packet_free(&packet);
    av_frame_free(&soundFrame);
    if (fifo) av_audio_fifo_free(fifo);
    swr_free(&resampler);
    avcodec_free_context(&audio);
    av_frame_free(&picture);
    sws_freeContext(scaler);
    avcodec_free_context(&video);
    avformat_free_context(container);
    // avio_context_free does not free the I/O buffer, so the buffer the context holds is freed
    // first.
    if (io) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }

  bool OpenContainer(std::FILE* stream, std::string& error) {
    // The muxer is chosen by name rather than from a filename, since the output is a caller's
    // stream.
    int result = avformat_alloc_output_context2(&container, nullptr, "mp4", nullptr);
    if (result < 0 || !container) {
      error = libraryError("no MP4 muxer in this libavformat", result);
      return false;
    }
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
    io =
        avio_alloc_context(buffer, kIoBufferBytes, 1, stream, nullptr, writeToStream, seekInStream);
    if (!io) {
      av_free(buffer);
      error = "out of memory for the MP4 muxer";
      return false;
    }
    container->pb = io;
    // Marks pb as the caller's I/O, so libavformat does not try to close it.
    container->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
  }

  bool OpenVideo(std::string& error) {
    videoCodec = avcodec_find_encoder_by_name(format.videoEncoder);
    if (!videoCodec || videoCodec->id != AV_CODEC_ID_H264) {
      error = std::string("no H.264 encoder '") + format.videoEncoder +
              "' in this libavcodec (Debian's libavcodec59 brings libx264)";
      return false;
    }
    video = avcodec_alloc_context3(videoCodec);
    if (!video) {
      error = "out of memory for the H.264 encoder";
      return false;
    }
    video->width = encodedWidth;
    video->height = encodedHeight;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // With a time base of 1/fps, each picture's pts advances by one.
    video->time_base = {1, format.fps};
    video->framerate = {format.fps, 1};
    video->gop_size = format.fps * kKeyFrameSeconds;
    video->color_range = AVCOL_RANGE_MPEG;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    // MP4 wants codec headers in the stream parameters rather than in the bitstream; the same
    // check is made for audio.
    if (container->oformat->flags & AVFMT_GLOBALHEADER) {
      video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(video->priv_data, "preset", "medium", 0);
    av_opt_set(video->priv_data, "crf", "18", 0);
    // errno is cleared first, so a stale ENOMEM from an earlier call is not taken as this open's
    // reason.
    errno = 0;
    int result = avcodec_open2(video, videoCodec, nullptr);
    if (result < 0) {
      // libx264 reports a failed start, memory included, only as an error of the external
      // library; the allocation that failed has left its reason in errno.
      if (errno == ENOMEM) result = AVERROR(ENOMEM);
      error = openingError("H.264 encoder",
                           std::to_string(encodedWidth) + " x " + std::to_string(encodedHeight) +
                               " at " + std::to_string(format.fps) + " fps",
                           result);
      return false;
    }
    // The parameters are copied after the encoder is open, so they include the headers it
    // produced.
    videoStream = avformat_new_stream(container, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;

    picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = encodedWidth;
    picture->height = encodedHeight;
    picture->color_range = AVCOL_RANGE_MPEG;
    picture->colorspace = AVCOL_SPC_BT709;
    if (av_frame_get_buffer(picture, 0) < 0) {
      error = "out of memory for a picture";
      return false;
    }
    // Source and target sizes are the same, so only the pixel format changes. The source is at the
    // encoded size because odd pictures are padded before conversion.
    scaler = sws_getContext(encodedWidth, encodedHeight, AV_PIX_FMT_RGBA, encodedWidth,
                            encodedHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR | SWS_ACCURATE_RND,
                            nullptr, nullptr, nullptr);
    if (!scaler) {
      error = "libswscale cannot convert RGBA to yuv420p";
      return false;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The RGBA side is full range (1) and the yuv side limited (0), matching the range tag set on
    // the encoder. Brightness 0 and contrast and saturation of 1 << 16 are 1.0 in 16.16 fixed
    // point.
    sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    if (encodedWidth != format.width || encodedHeight != format.height) {
      // The padding is set to opaque black once. AddPicture overwrites only the format.width x
      // format.height area, so only the extra column or row keeps it; a 321 x 181 picture is
      // padded to 322 x 182.
      padded.assign(static_cast<size_t>(encodedWidth) * encodedHeight * 4, 0);
      for (size_t i = 3; i < padded.size(); i += 4) padded[i] = 255;  // opaque black
    }
    return true;
  }

  bool OpenAudio(std::string& error) {
    audioCodec = avcodec_find_encoder_by_name(format.audioEncoder);
    if (!audioCodec || audioCodec->id != AV_CODEC_ID_AAC) {
      error = std::string("no AAC encoder '") + format.audioEncoder + "' in this libavcodec";
      return false;
    }
    audio = avcodec_alloc_context3(audioCodec);
    if (!audio) {
      error = "out of memory for the AAC encoder";
      return false;
    }
    // The AAC encoder takes planar float, so the caller's 16-bit samples go through the resampler.
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = kSampleRate;
    audio->bit_rate = kAudioBitRate;
    audio->time_base = {1, kSampleRate};
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;  // libswresample takes it non-const
    av_channel_layout_copy(&audio->ch_layout, &stereo);
    if (container->oformat->flags & AVFMT_GLOBALHEADER) {
      audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    errno = 0;
    int result = avcodec_open2(audio, audioCodec, nullptr);
    if (result < 0) {
      if (errno == ENOMEM) result = AVERROR(ENOMEM);
      error = openingError("AAC encoder", "44100 Hz stereo", result);
      return false;
    }
    audioStream = avformat_new_stream(container, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;

    // Same rate and layout on both sides: the resampler only turns interleaved 16-bit samples into
    // planar float.
    result = swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLTP, kSampleRate, &stereo,
                                 AV_SAMPLE_FMT_S16, kSampleRate, 0, nullptr);
    if (result < 0 || swr_init(resampler) < 0) {
      error = "libswresample cannot convert 16-bit stereo for the AAC encoder";
      return false;
    }
    // The queue is needed because the encoder takes frames of exactly frame_size samples, except
    // at the end, while callers hand over any count.
    fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, audio->frame_size);
    soundFrame = av_frame_alloc();
    soundFrame->format = AV_SAMPLE_FMT_FLTP;
    soundFrame->sample_rate = kSampleRate;
    av_channel_layout_copy(&soundFrame->ch_layout, &stereo);
    // Set to frame_size so av_frame_get_buffer allocates room for a full frame; EncodeQueuedSound
    // lowers it for a short last frame.
    soundFrame->nb_samples = audio->frame_size;
    if (!fifo || av_frame_get_buffer(soundFrame, 0) < 0) {
      error = "out of memory for the sound";
      return false;
    }
    return true;
  }

  // Sends one frame (null drains) and writes every packet the encoder has ready.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
    int result = avcodec_send_frame(codec, frame);
    if (result < 0) {
      error = libraryError("encoding failed", result);
      return false;
    }
    for (;;) {
      result = avcodec_receive_packet(codec, packet);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
      if (result < 0) {
        error = libraryError("encoding failed", result);
        return false;
      }
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The interleaving write takes the packet's data and resets it, so the same packet is reused
      // for the next receive.
      result = av_interleaved_write_frame(container, packet);
      if (result < 0) {
        error = libraryError("cannot write the video", result);
        return false;
      }
    }
  }

  // Encodes whole encoder frames from the queue; with `last`, also what is left.
  bool EncodeQueuedSound(bool last, std::string& error) {
    for (;;) {
      const int queued = av_audio_fifo_size(fifo);
      if (queued == 0 || (!last && queued < audio->frame_size)) return true;
      const int count = queued < audio->frame_size ? queued : audio->frame_size;
      // The encoder may still hold a reference to the frame's previous buffers, so the frame is
      // made writable before it is refilled.
      if (av_frame_make_writable(soundFrame) < 0) {
        error = "out of memory for the sound";
        return false;
      }
      soundFrame->nb_samples = count;
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(soundFrame->data), count);
      // The pts counts samples, so the frames follow each other without gaps.
      soundFrame->pts = soundFramesEncoded;
      soundFramesEncoded += count;
      if (!Encode(audio, audioStream, soundFrame, error)) return false;
    }
  }
};

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool hasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

int32_t VideoWriter::EncodedWidth() const { return state_ ? state_->encodedWidth : 0; }
int32_t VideoWriter::EncodedHeight() const { return state_ ? state_->encodedHeight : 0; }

// Width and height must be at least 2 and fps at least 1. Any earlier State is replaced.
bool VideoWriter::Open(std::FILE* stream, const VideoFormat& format, std::string& error) {
  if (format.width < 2 || format.height < 2 || format.fps < 1) {
    error = "bad video format";
    return false;
  }
  // This sets the libraries' log level for the whole process, so only their errors are printed.
  av_log_set_level(AV_LOG_ERROR);
  state_ = std::make_unique<State>();
  State& s = *state_;
  s.format = format;
  s.encodedWidth = evenUp(format.width);
  s.encodedHeight = evenUp(format.height);
  s.packet = av_packet_alloc();
  // The order matters: video and audio read the container's flags, and short-circuiting stops at
  // the first failure. Resetting state_ frees whatever was opened.
  if (!s.OpenContainer(stream, error) || !s.OpenVideo(error) || !s.OpenAudio(error)) {
    state_.reset();
    return false;
  }
  // The header is written only after both streams exist, since the muxer needs all streams before
  // its header.
  const int result = avformat_write_header(s.container, nullptr);
  if (result < 0) {
    error = libraryError("cannot write the video", result);
    state_.reset();
    return false;
  }
  s.headerWritten = true;
  return true;
}

bool VideoWriter::AddPicture(const uint8_t* rgba, int32_t rowBytes, std::string& error) {
  if (!state_) {
    error = "the video is not open";
    return false;
  }
  State& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  // Padding happens only when a side is odd. Each row copies format.width * 4 bytes from the
  // caller's stride into the padded picture, which is then converted in its place.
  if (!s.padded.empty()) {
    const int32_t paddedRow = s.encodedWidth * 4;
    for (int32_t y = 0; y < s.format.height; ++y) {
      std::memcpy(&s.padded[static_cast<size_t>(y) * paddedRow],
                  rgba + static_cast<size_t>(y) * rowBytes,
                  static_cast<size_t>(s.format.width) * 4);
    }
    rgba = s.padded.data();
    rowBytes = paddedRow;
  }
  if (av_frame_make_writable(s.picture) < 0) {
    error = "out of memory for a picture";
    return false;
  }
  const uint8_t* const sourceRows[1] = {rgba};
  const int sourceStrides[1] = {rowBytes};
  sws_scale(s.scaler, sourceRows, sourceStrides, 0, s.encodedHeight, s.picture->data,
            s.picture->linesize);
  // Pictures are numbered in the order they are added, so callers must add them in show order.
  s.picture->pts = s.picturesAdded++;
  timings_.conversion += secondsSince(start);
  const auto encodeStart = std::chrono::steady_clock::now();
  const bool encoded = s.Encode(s.video, s.videoStream, s.picture, error);
  timings_.encoding += secondsSince(encodeStart);
  return encoded;
}

bool VideoWriter::AddSound(const int16_t* samples, uint32_t frames, std::string& error) {
  if (!state_) {
    error = "the video is not open";
    return false;
  }
  State& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  uint8_t** planes = nullptr;
  // A temporary planar buffer is sized to this call's frames and freed on both paths below.
  if (av_samples_alloc_array_and_samples(&planes, nullptr, 2, static_cast<int>(frames),
                                         AV_SAMPLE_FMT_FLTP, 0) < 0) {
    error = "out of memory for the sound";
    return false;
  }
  const uint8_t* input[1] = {reinterpret_cast<const uint8_t*>(samples)};
  // At equal rates the resampler returns every frame it is given. The write into the queue must
  // then take all of the converted frames, or the sound counts as failed.
  const int converted =
      swr_convert(s.resampler, planes, static_cast<int>(frames), input, static_cast<int>(frames));
  const bool queued =
      converted >= 0 &&
      av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(planes), converted) == converted;
  av_freep(&planes[0]);
  av_freep(&planes);
  timings_.conversion += secondsSince(start);
  if (!queued) {
    error = "cannot convert the sound";
    return false;
  }
  const auto encodeStart = std::chrono::steady_clock::now();
  // Samples short of a whole encoder frame stay queued for the next call or for Finish.
  const bool encoded = s.EncodeQueuedSound(false, error);
  timings_.encoding += secondsSince(encodeStart);
  return encoded;
}

bool VideoWriter::Finish(std::string& error) {
  if (!state_) {
    error = "the video is not open";
    return false;
  }
  State& s = *state_;
  const auto start = std::chrono::steady_clock::now();
  // The steps run in order: the sound left in the queue, then the drained audio encoder, then the
  // drained video encoder. The first failure stops the rest and leaves its reason in error.
  bool ok = s.EncodeQueuedSound(true, error) && s.Encode(s.audio, s.audioStream, nullptr, error) &&
            s.Encode(s.video, s.videoStream, nullptr, error);
  if (ok) {
    // The MP4 trailer is written last; this is where the muxer seeks back through seekInStream.
    const int result = av_write_trailer(s.container);
    if (result < 0) {
      error = libraryError("cannot write the video", result);
      ok = false;
    }
    // The flush pushes the I/O buffer into the FILE*. A write that failed in writeToStream shows
    // up only in io->error, which is checked after it.
    avio_flush(s.io);
    if (ok && s.io->error < 0) {
      error = libraryError("cannot write the video", s.io->error);
      ok = false;
    }
  }
  timings_.encoding += secondsSince(start);
  return ok;
}

}  // namespace ruvo::capture
