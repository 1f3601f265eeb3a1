// The server's frame reader with length prefixes at the ends of their
// range: a prefix is an unsigned 32-bit count that no arithmetic may turn
// negative, a frame too long is read through and refused by its length as
// given, and the stream stays in step for the next frame.
#include "interpreter_fixture.h"
#include "system/server.h"
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct FramePipe {
    int fds[2] = {-1, -1};
    FramePipe() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~FramePipe() {
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void send_frame(uint32_t length, const std::string &text) {
        unsigned char prefix[4] = {(unsigned char)(length >> 24), (unsigned char)(length >> 16),
                                   (unsigned char)(length >> 8), (unsigned char)length};
        ASSERT_EQ(write(fds[1], prefix, 4), 4);
        if (!text.empty()) {
            ASSERT_EQ(write(fds[1], text.data(), text.size()), (ssize_t)text.size());
        }
    }
    void client_leaves() {
        close(fds[1]);
        fds[1] = -1;
    }
    int64_t receive(uint32_t *declared) { return receive_framed_text(fds[0], buffer, declared); }
    char buffer[FRAME_TEXT_MAX + 1];
};

}  // namespace

TEST(FrameLengths, PrefixesNearTheTopOfTheRangeEndTheStreamWhenTheClientLeaves) {
    for (uint32_t length : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, (uint32_t)FRAME_TEXT_MAX + 1}) {
        FramePipe pipe;
        pipe.send_frame(length, "a few bytes");
        pipe.client_leaves();
        uint32_t declared = 0;
        EXPECT_EQ(pipe.receive(&declared), FRAME_ENDED) << length;
        EXPECT_EQ(declared, length);
    }
}

TEST(FrameLengths, TheLongestFrameIsReadAndOneByteMoreIsRefusedInStep) {
    FramePipe pipe;
    pipe.send_frame(FRAME_TEXT_MAX, std::string(FRAME_TEXT_MAX, 'x'));
    pipe.send_frame(FRAME_TEXT_MAX + 1, std::string(FRAME_TEXT_MAX + 1, 'y'));
    pipe.send_frame(0, "");
    pipe.send_frame(3, "1+2");
    pipe.client_leaves();
    uint32_t declared = 0;
    ASSERT_EQ(pipe.receive(&declared), FRAME_TEXT_MAX);
    EXPECT_EQ(strlen(pipe.buffer), (size_t)FRAME_TEXT_MAX);
    EXPECT_EQ(pipe.receive(&declared), FRAME_TOO_LONG);
    EXPECT_EQ(declared, (uint32_t)FRAME_TEXT_MAX + 1);
    EXPECT_EQ(pipe.receive(&declared), 0);
    EXPECT_STREQ(pipe.buffer, "");
    EXPECT_EQ(pipe.receive(&declared), 3);
    EXPECT_STREQ(pipe.buffer, "1+2");
    EXPECT_EQ(pipe.receive(&declared), FRAME_ENDED);
}

TEST_F(InterpreterFixture, TheRefusalOfALongFrameNamesItsLengthUnsigned) {
    captured_output().clear();
    refuse_long_line(0xFFFFFFFFu);
    EXPECT_EQ(captured_output(), "line of 4294967295 bytes refused: at most 4095\n      ");
}
