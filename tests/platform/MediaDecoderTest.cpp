// The FFmpeg decoder on tiny and odd-sized movies: every picture comes out as a bottom-up DIB
// of exactly its rows, in the movie's colour. FFmpeg's colour converters write whole blocks of
// pixels past small pictures; under AddressSanitizer such a write into the picture's
// neighbours trips the allocator.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "SpecialFiles.h"
#include "platform/media/MediaDecoder.h"
#include "tools/lib/MemoryMediaInput.h"
#include "tools/lib/MovieWriter.h"

namespace {

struct Size {
    int width, height;
};

TEST(MediaDecoderTest, TinyAndOddPicturesFillExactlyTheirRows) {
    if (!platform::HasMovieDecoders()) GTEST_SKIP() << "no movie decoders";
    // The Windows Media encoder takes even widths only.
    const std::pair<tools::MovieFormat, std::vector<Size>> cases[] = {
        {tools::MovieFormat::Mpeg, {{1, 2}, {2, 3}, {3, 1}, {5, 5}, {17, 9}, {33, 2}}},
        {tools::MovieFormat::Asf, {{2, 2}, {2, 3}, {6, 4}, {34, 2}}},
    };
    for (const auto& [format, sizes] : cases) {
        for (Size size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << (format == tools::MovieFormat::Mpeg ? "mpeg " : "asf ") << size.width
                         << "x" << size.height);
            tools::MovieSpec spec;
            spec.format = format;
            spec.width = size.width;
            spec.height = size.height;
            spec.frameColors.assign(6, 0x808080);
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(tools::WriteTestMovie(spec, bytes));
            tools::MemoryMediaInput input(bytes);
            platform::MediaDecoder decoder;
            ASSERT_TRUE(decoder.Open(input));
            // Twice, the second time after going back to the start.
            for (int pass = 0; pass < 2; ++pass) {
                int pictures = 0;
                platform::VideoFrame frame;
                while (decoder.NextVideoFrame(frame)) {
                    ++pictures;
                    ASSERT_EQ(frame.width, decoder.Width());
                    ASSERT_EQ(frame.height, decoder.Height());
                    ASSERT_EQ(frame.stride, (frame.width * 3 + 3) / 4 * 4);
                    ASSERT_EQ(frame.bits.size(), static_cast<size_t>(frame.stride) * frame.height);
                    for (int y = 0; y < frame.height; ++y)
                        for (int x = 0; x < frame.width * 3; ++x)
                            ASSERT_LE(std::abs(frame.bits[y * frame.stride + x] - 0x80), 24)
                                << "row " << y << " byte " << x;
                }
                EXPECT_GT(pictures, 0);
                ASSERT_TRUE(decoder.Rewind());
            }
        }
    }
}

// A FIFO in a movie's place could keep the decoder waiting for ever; a folder, a device or a
// socket holds no movie either.
TEST(MediaDecoderTest, FileInputIsOnlyARegularFile) {
    char folder[] = "/tmp/vxmovieXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string dir = folder;
    HeldFifo fifo(dir + "/fifo", "data");
    BoundSocket socket(dir + "/socket");
    ASSERT_TRUE(fifo.IsOpen());
    ASSERT_TRUE(socket.IsBound());
    for (const std::string& path : {dir + "/fifo", dir, std::string("/dev/null"), dir + "/socket"})
        EXPECT_EQ(platform::OpenFileInput(path.c_str()), nullptr) << path;

    std::ofstream(dir + "/movie.mpg", std::ios::binary) << "movie";
    const auto input = platform::OpenFileInput((dir + "/movie.mpg").c_str());
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->Size(), 5);
    uint8_t bytes[8] = {};
    ASSERT_TRUE(input->Seek(1));
    EXPECT_EQ(input->Read(bytes, sizeof bytes), 4);
    EXPECT_EQ(std::string(bytes, bytes + 4), "ovie");
    std::filesystem::remove_all(dir);
}

}  // namespace
