#include "helper/LineReader.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace hl {
namespace {

constexpr size_t kReadChunk = 64 * 1024;

} // namespace

LineReader::Status LineReader::Next(std::string& line, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const size_t lf = m_buf.find('\n', m_pos);
        if (lf != std::string::npos) {
            const size_t start = m_pos;
            m_pos = lf + 1;
            if (m_discarding || lf - start > m_maxLength) {
                m_discarding = false;
                return Status::TooLong;
            }
            line.assign(m_buf, start, lf - start);
            return Status::Line;
        }
        // Keep only the unread part, and not even that once it is longer than a line may be.
        m_buf.erase(0, m_pos);
        m_pos = 0;
        if (m_buf.size() > m_maxLength) {
            m_discarding = true;
            m_buf.clear();
        }

        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return Status::Timeout;
            }
            wait = static_cast<int>(left.count());
        }
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Status::Error;
        }
        if (ready == 0) {
            return Status::Timeout;
        }
        const size_t used = m_buf.size();
        m_buf.resize(used + kReadChunk);
        const ssize_t got = ::read(m_fd, m_buf.data() + used, kReadChunk);
        m_buf.resize(used + static_cast<size_t>(got > 0 ? got : 0));
        if (got == 0) {
            return Status::End;
        }
        if (got < 0 && errno != EINTR && errno != EAGAIN) {
            return Status::Error;
        }
    }
}

bool WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t put = ::write(fd, text.data(), text.size());
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, -1);
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<size_t>(put));
    }
    return true;
}

} // namespace hl
