/*
 * Runs short synthetic clips through libavcodec's MPEG-1 encoder and checks that CodingOrder can
 * tell, before a picture is sent, whether that call will give back a B-picture. For each picture
 * the order is asked first, then told the pts sent, then told the pts of whatever packet comes
 * out, so its next answer rests on what the encoder really did. Both sides grow as strings with
 * one character a call, so a mismatch shows at which picture they part.
 */
#include "encoder/encode/coding_order.h"
#include "encoder/libav/drain.h"
#include "encoder/libav/owners.h"
#include "encoder/libav/quality_stats.h"
#include "tests/support/row_name.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace velmora::encoder {
namespace {

using test::PrintTo;

// Against libavcodec itself: before each picture is sent, what the order foresees, and what the
// encoder then codes in that call.
struct OrderCase {
    std::string name;
    int bFrames;
    // Its length also sets how many pictures the row encodes.
    std::vector<AVPictureType> asked; // NONE leaves the type to libavcodec
    std::vector<int> cutsAt;          // pictures where the content changes completely
};

class ForeseesTheEncoder : public testing::TestWithParam<OrderCase> {};

TEST_P(ForeseesTheEncoder, BPictureNextIsWhatTheEncoderCodes) {
    const OrderCase& c = GetParam();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    ASSERT_NE(codec, nullptr);
    av::CodecContext context(avcodec_alloc_context3(codec));
    AVCodecContext* ctx = context.get();
    ctx->width = 64;
    ctx->height = 48;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = {1, 25};
    ctx->framerate = {25, 1};
    ctx->gop_size = 6;
    ctx->max_b_frames = c.bFrames;
    ctx->bit_rate = 400000;
    ASSERT_EQ(avcodec_open2(ctx, codec, nullptr), 0);

    CodingOrder order;
    av::Packet packet = av::makePacket();
    int scene = 0;
    std::string foreseen;
    std::string coded;
    // Has to return void, because the ASSERT macros inside leave it with a plain return.
    const auto send = [&](AVFrame* frame) {
        // The question must come before sent(), as the answer is about the call still to be made.
        // The flush has no picture to foresee and counts as '-'.
        foreseen += frame != nullptr && order.bPictureNext() ? 'B' : '-';
        if (frame != nullptr) {
            order.sent(frame->pts);
        }
        std::string here;
        ASSERT_EQ(avcodec_send_frame(ctx, frame), 0);
        ASSERT_GE(av::drain(ctx, packet.get(),
                            [&](AVPacket* p) {
                                order.coded(p->pts);
                                const std::uint8_t* stats =
                                    av_packet_get_side_data(p, AV_PKT_DATA_QUALITY_STATS, nullptr);
                                ASSERT_NE(stats, nullptr);
                                // A packet's flags can mark a key frame but not tell P from B, so
                                // the type is read from the encoder's statistics.
                                here += stats[av::kStatsType] == AV_PICTURE_TYPE_B ? 'B' : '-';
                            }),
                  0);
        // At most one picture a call while pictures come in; the drain at the end codes the rest.
        if (frame != nullptr) {
            ASSERT_LE(here.size(), 1U);
        }
        // A call that codes nothing gives '-', just as an I- or P-picture does.
        coded += here.empty() ? "-" : here.substr(0, 1);
    };
    for (int i = 0; i < static_cast<int>(c.asked.size()); ++i) {
        av::Frame frame = av::makeFrame();
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = ctx->width;
        frame->height = ctx->height;
        ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
        // With cuts at 5, 9, 10 and 17, pictures 5 to 8 show scene 1, picture 9 alone scene 2, and
        // 10 to 16 scene 3.
        if (std::ranges::find(c.cutsAt, i) != c.cutsAt.end()) {
            ++scene;
        }
        for (int plane = 0; plane < 3; ++plane) {
            const int w = plane == 0 ? ctx->width : ctx->width / 2;
            const int h = plane == 0 ? ctx->height : ctx->height / 2;
            // Samples stay within 16 to 215. At x 10, y 1 of picture 2, scene 0 gives 36 + 16 =
            // 52, scene 1 gives 103 + 16 = 119.
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // A pattern drifting one sample a picture; each scene a different one.
                    frame->data[plane][y * frame->linesize[plane] + x] = static_cast<std::uint8_t>(
                        ((x + i) * (3 + 5 * scene) + y * 7 * scene) % 200 + 16);
                }
            }
        }
        frame->pict_type = c.asked[i];
        // The pts is what ties a packet coded later to the picture sent.
        frame->pts = i;
        send(frame.get());
    }
    // Compared before the flush, which may code several pictures in one call.
    EXPECT_EQ(foreseen, coded);
    send(nullptr);
}

constexpr AVPictureType N = AV_PICTURE_TYPE_NONE;
constexpr AVPictureType P = AV_PICTURE_TYPE_P;
constexpr AVPictureType I = AV_PICTURE_TYPE_I;

INSTANTIATE_TEST_SUITE_P(
    CodingOrder, ForeseesTheEncoder,
    testing::Values(OrderCase{"one B-picture", 1, std::vector<AVPictureType>(20, N), {}},
                    OrderCase{"two B-pictures", 2, std::vector<AVPictureType>(20, N), {}},
                    OrderCase{"a P-picture asked where a B-picture was due",
                              1,
                              {N, N, N, P, N, N, N, N, P, P, N, N, N, N, N, N},
                              {}},
                    OrderCase{"an I-picture asked early, two B-pictures",
                              2,
                              {N, N, N, N, I, N, N, N, N, N, N, N, N, N, N, N},
                              {}},
                    OrderCase{"scene cuts", 1, std::vector<AVPictureType>(24, N), {5, 9, 10, 17}}),
    test::RowName());

} // namespace
} // namespace velmora::encoder
