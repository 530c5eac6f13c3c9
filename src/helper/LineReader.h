#pragma once

#include <cstddef>
#include <string>

namespace hl {

// Reads LF-ended lines from a descriptor, each at most maxLength bytes. A longer line is
// reported once as TooLong and skipped up to its LF, so a hostile peer cannot make the reader
// hold more than about maxLength bytes plus one read's worth.
class LineReader {
public:
    enum class Status { Line, TooLong, End, Timeout, Error };

    LineReader(int fd, size_t maxLength) : m_fd(fd), m_maxLength(maxLength) {}

    // The next line, without its LF, into `line`. Waits at most timeoutMs for it (-1: as
    // long as it takes). End when the input has closed (a last line without LF is dropped);
    // Error when reading failed.
    Status Next(std::string& line, int timeoutMs);

private:
    int m_fd;
    size_t m_maxLength;
    std::string m_buf;
    size_t m_pos = 0;          // start of the unread part of m_buf
    bool m_discarding = false; // inside a line that was too long
};

// Writes all of `text` to fd, waiting for a full pipe; false when the peer is gone.
bool WriteAll(int fd, std::string_view text);

} // namespace hl
