/*
 * Pure text decoders for proc files and a formatter for local time. Field splits on blanks and
 * LineAfter finds a keyed line; the parsers combine them with Number, and any missing or partial
 * field gives nullopt.
 */
#include "platform/ProcessDetails.h"

#include <charconv>
#include <ctime>

namespace hl {
namespace {

// The whole text must parse; trailing characters, overflow or empty text give nullopt.
template <typename T> std::optional<T> Number(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// The blank-separated field `index` (0 first) of `text`.
std::string_view Field(std::string_view text, size_t index) {
    // Too few fields return an empty view, which Number then rejects. For example, Field("a  b",
    // 1) is "b".
    size_t pos = 0;
    for (size_t i = 0;; ++i) {
        pos = text.find_first_not_of(" \t\n", pos);
        if (pos == std::string_view::npos) {
            return {};
        }
        const size_t end = std::min(text.find_first_of(" \t\n", pos), text.size());
        if (i == index) {
            return text.substr(pos, end - pos);
        }
        pos = end;
    }
}

// The rest of the line that begins with `key` in a text of lines.
std::optional<std::string_view> LineAfter(std::string_view text, std::string_view key) {
    // Only a match at the start of a line counts, and the first one wins; the remainder keeps its
    // leading blanks, which Field skips.
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        if (line.starts_with(key)) {
            return line.substr(key.size());
        }
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::optional<StatFacts> ParseStatFacts(std::string_view stat) {
    // The last ')' is used because the name may itself hold ')'.
    const size_t close = stat.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    // After the name: state (0), ppid (1), ... starttime (19).
    const std::string_view rest = stat.substr(close + 1);
    const auto ppid = Number<uint32_t>(Field(rest, 1));
    const auto start = Number<uint64_t>(Field(rest, 19));
    const std::string_view state = Field(rest, 0);
    // The state must be exactly one character.
    if (!ppid || !start || state.size() != 1) {
        return std::nullopt;
    }
    return StatFacts{*ppid, *start, state[0]};
}

std::optional<uint32_t> ParseStatusUid(std::string_view status) {
    const auto rest = LineAfter(status, "Uid:");
    return rest ? Number<uint32_t>(Field(*rest, 0)) : std::nullopt;
}

std::optional<std::string> CommandLineFromProc(std::string_view cmdline) {
    if (cmdline.empty()) {
        return std::nullopt;
    }
    // One trailing zero ends the last argument; each inner zero becomes a blank, so "ls\0-l\0"
    // becomes "ls -l" and an empty argument leaves two blanks.
    if (cmdline.back() == '\0') {
        cmdline.remove_suffix(1);
    }
    std::string out(cmdline);
    for (char& c : out) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return out;
}

std::optional<int64_t> ParseBootTime(std::string_view procStat) {
    // The trailing space in the key keeps a longer word that starts with "btime" from matching.
    const auto rest = LineAfter(procStat, "btime ");
    return rest ? Number<int64_t>(Field(*rest, 0)) : std::nullopt;
}

std::string FormatLocalTime(int64_t secondsSince1970) {
    const time_t time = static_cast<time_t>(secondsSince1970);
    tm local{};
    // An empty string is returned when the time cannot be converted; the 32-byte buffer holds the
    // 19 characters of the format.
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace hl
