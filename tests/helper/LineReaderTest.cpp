#include "helper/LineReader.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace hl {
namespace {

struct PipePair {
    PipePair() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        read.Reset(fds[0]);
        write.Reset(fds[1]);
    }
    UniqueFd read;
    UniqueFd write;
};

using S = LineReader::Status;

TEST(LineReaderTest, SkipsAnOverlongLineOnceAndReadsOn) {
    PipePair p;
    // Longer than a read's chunk, so the reader must throw away what it holds mid-line.
    const std::string text =
        "short\n" + std::string(200000, 'x') + "\nnext\n" + std::string(11, 'y') + "\nlast";
    ASSERT_TRUE(WriteAll(p.write.Get(), text.substr(0, 4096)));
    LineReader reader(p.read.Get(), 10);
    std::string line;
    ASSERT_EQ(reader.Next(line, 1000), S::Line);
    EXPECT_EQ(line, "short");
    // The rest arrives while the reader waits.
    std::thread writer([&] { WriteAll(p.write.Get(), std::string_view(text).substr(4096)); });
    EXPECT_EQ(reader.Next(line, 5000), S::TooLong);
    ASSERT_EQ(reader.Next(line, 5000), S::Line);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(reader.Next(line, 5000), S::TooLong); // 11 bytes in one read
    writer.join();
    EXPECT_EQ(reader.Next(line, 50), S::Timeout);
    p.write.Reset();
    EXPECT_EQ(reader.Next(line, 1000), S::End); // "last" had no LF
}

TEST(LineReaderTest, AnEmptyLineIsALine) {
    PipePair p;
    ASSERT_TRUE(WriteAll(p.write.Get(), "\n\n"));
    LineReader reader(p.read.Get(), 10);
    std::string line = "stale";
    EXPECT_EQ(reader.Next(line, 1000), S::Line);
    EXPECT_EQ(line, "");
}

} // namespace
} // namespace hl
