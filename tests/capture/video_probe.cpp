/*
 * Opens a media file with libavformat, picks its best video and audio streams and fills the facts
 * from their headers before decoding. Each packet of either stream goes to its decoder, and every
 * frame that is ready is drained at once. Pictures become packed RGBA using BT.709 coefficients,
 * and sound is resampled to interleaved 16-bit stereo at the source rate and appended. After the
 * last packet, a null packet flushes each decoder so its delayed frames are drained too. The
 * picture and sound counts come from what was decoded, and psnr compares two such RGBA buffers.
 */
#include "video_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cmath>

namespace ruvo::test {

namespace {

// Owns the codec context and frees it in its destructor, so the early returns in decodeVideo
// release it as well.
struct Decoder {
  AVCodecContext* context = nullptr;
  int stream = -1;
  ~Decoder() { avcodec_free_context(&context); }
  bool Open(AVFormatContext* file, AVMediaType type) {
    // A negative result means the file has no stream of this type, and Open then fails.
    stream = av_find_best_stream(file, type, -1, -1, nullptr, 0);
    if (stream < 0) return false;
    const AVCodec* codec = avcodec_find_decoder(file->streams[stream]->codecpar->codec_id);
    context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, file->streams[stream]->codecpar);
    return avcodec_open2(context, codec, nullptr) == 0;
  }
};

std::vector<uint8_t> toRgba(const AVFrame* frame) {
  std::vector<uint8_t> rgba(static_cast<size_t>(frame->width) * frame->height * 4);
  SwsContext* sws = sws_getContext(
      frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
      frame->height, AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
  // The source is read as limited range (0) and written as full range (1), with brightness 0 and
  // unit contrast and saturation in 16.16 fixed point.
  sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
  uint8_t* planes[1] = {rgba.data()};
  // Rows are packed without padding, matching the buffer's size of width x height x 4.
  const int strides[1] = {frame->width * 4};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
  sws_freeContext(sws);
  return rgba;
}

void appendSound(AVFrame* frame, std::vector<int16_t>& sound) {
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // The input and output rates are equal, so a frame yields at most nb_samples output frames,
  // which is the room the resize below reserves.
  swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                      static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
  swr_init(swr);
  const size_t at = sound.size();
  // Two int16 values per stereo frame: 1024 samples add 2048 values.
  sound.resize(at + static_cast<size_t>(frame->nb_samples) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.data() + at)};
  swr_convert(swr, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
              frame->nb_samples);
  swr_free(&swr);
}

void drain(AVCodecContext* codec, AVFrame* frame, DecodedVideo& out, bool video) {
  // Stops when the decoder needs more input or has ended; the single frame is overwritten on each
  // call.
  while (avcodec_receive_frame(codec, frame) == 0) {
    if (video) {
      out.pictures.push_back(toRgba(frame));
    } else {
      appendSound(frame, out.sound);
    }
  }
}

double streamSeconds(const AVStream* stream, int64_t value) {
  // A duration of 90000 in a 1/90000 time base gives 1.0 s; unknown values read as 0.
  return value == AV_NOPTS_VALUE ? 0.0 : value * av_q2d(stream->time_base);
}

}  // namespace

DecodedVideo decodeVideo(const std::string& path) {
  DecodedVideo out;
  AVFormatContext* file = nullptr;
  if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) != 0) return out;
  avformat_find_stream_info(file, nullptr);
  Decoder video, audio;
  // Both streams are required: a file without audio returns with facts.opened still false.
  if (!video.Open(file, AVMEDIA_TYPE_VIDEO) || !audio.Open(file, AVMEDIA_TYPE_AUDIO)) {
    avformat_close_input(&file);
    return out;
  }
  VideoFacts& facts = out.facts;
  const AVStream* videoStream = file->streams[video.stream];
  const AVStream* audioStream = file->streams[audio.stream];
  facts.opened = true;
  facts.videoCodec = avcodec_get_name(videoStream->codecpar->codec_id);
  facts.audioCodec = avcodec_get_name(audioStream->codecpar->codec_id);
  facts.width = videoStream->codecpar->width;
  facts.height = videoStream->codecpar->height;
  const char* format =
      av_get_pix_fmt_name(static_cast<AVPixelFormat>(videoStream->codecpar->format));
  facts.pixelFormat = format ? format : "";
  facts.frameRate = av_q2d(videoStream->avg_frame_rate);
  facts.videoSeconds = streamSeconds(videoStream, videoStream->duration);
  facts.audioRate = audioStream->codecpar->sample_rate;
  facts.audioChannels = audioStream->codecpar->ch_layout.nb_channels;
  facts.audioSeconds = streamSeconds(audioStream, audioStream->duration);
  facts.audioStart = streamSeconds(audioStream, audioStream->start_time);

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  while (av_read_frame(file, packet) == 0) {
    const bool isVideo = packet->stream_index == video.stream;
    if (isVideo || packet->stream_index == audio.stream) {
      AVCodecContext* codec = isVideo ? video.context : audio.context;
      avcodec_send_packet(codec, packet);
      drain(codec, frame, out, isVideo);
    }
    av_packet_unref(packet);
  }
  // A null packet puts the decoder into draining mode, so it returns the frames it still holds.
  avcodec_send_packet(video.context, nullptr);
  drain(video.context, frame, out, true);
  avcodec_send_packet(audio.context, nullptr);
  drain(audio.context, frame, out, false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&file);
  facts.pictures = static_cast<int64_t>(out.pictures.size());
  // Halved because sound holds two samples per frame.
  facts.soundFrames = static_cast<int64_t>(out.sound.size() / 2);
  return out;
}

double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0.0;
  size_t count = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    // Index 3 of each pixel is alpha, so only the colour bytes are counted.
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
    ++count;
  }
  const double mse = sum / static_cast<double>(count);
  // Identical pictures report 99 dB instead of infinity; an mse of 1 gives 10 x log10(65025),
  // about 48.1 dB.
  return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace ruvo::test
