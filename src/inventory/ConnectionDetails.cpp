/*
 * Turns a DetailRequest into labelled lines for the details window by asking an IDetailsSource
 * afresh. The request's cells come first, then the socket's facts, then the process's. A fact the
 * source cannot give becomes a line that says why, not a dropped line. DetailsText joins the
 * finished lines for the clipboard.
 */
#include "inventory/ConnectionDetails.h"

#include "inventory/Columns.h"
#include "inventory/ProcessNames.h"

#include <cstdio>

namespace hl {
namespace {

// Shared value for every process fact whose optional came back empty, so each such line explains
// its gap.
constexpr const char* kUnreadable = "not readable (the process has ended, or belongs to another "
                                    "user: run as root to see it)";

std::string Millis(uint32_t micros) {
    char text[32];
    // Three decimals of milliseconds keep microsecond precision: 12345 µs becomes "12.345 ms". The
    // largest uint32_t gives "4294967.295 ms", well inside the buffer.
    std::snprintf(text, sizeof text, "%.3f ms", micros / 1000.0);
    return text;
}

std::string UserText(IDetailsSource& source, uint32_t uid) {
    const auto name = source.UserName(uid);
    // A uid whose name is known reads "0 (root)"; without a name it is just the number, e.g.
    // "1000".
    return std::to_string(uid) + (name ? " (" + *name + ")" : "");
}

// Texts any process can choose (paths, arguments) are shown without control characters.
std::string Safe(const std::optional<std::string>& text) {
    return text ? CProcessNames::MakeSafe(*text) : kUnreadable;
}

} // namespace

std::vector<DetailLine> DescribeConnection(const DetailRequest& request, IDetailsSource& source) {
    std::vector<DetailLine> lines;
    // The cells keep the request's order and headings, so the details repeat the row before adding
    // fresh facts.
    for (const auto& [heading, text] : request.cells) {
        lines.push_back({heading, text});
    }

    if (request.socket) {
        const std::optional<SocketDetails> socket = source.Socket(*request.socket);
        // The request named a socket but the source no longer finds it; the process lines still
        // follow.
        if (!socket) {
            lines.push_back({"Socket", "no longer open"});
        } else {
            // These two labels come from the column headings, so they read the same as in the
            // list.
            lines.push_back({HeadingOf("inode"), socket->inode != 0
                                                     ? std::to_string(socket->inode)
                                                     : "none (not owned by a process)"});
            lines.push_back({"Socket owner", UserText(source, socket->uid)});
            const auto iface = source.InterfaceName(socket->interfaceIndex);
            lines.push_back({HeadingOf("iface"), iface ? *iface : "any"});
            // Kernel counters appear only when the source reported TCP info; other sockets stop
            // after the interface line.
            if (socket->hasTcpInfo) {
                lines.push_back({"Round-trip time", Millis(socket->rttMicros) + " (variation " +
                                                        Millis(socket->rttVarMicros) + ")"});
                lines.push_back(
                    {"Congestion window", std::to_string(socket->congestionWindow) + " segments"});
                lines.push_back({"Bytes sent", socket->bytesSent
                                                   ? std::to_string(*socket->bytesSent)
                                                   : "not counted by this kernel"});
                lines.push_back({"Bytes received", socket->bytesReceived
                                                       ? std::to_string(*socket->bytesReceived)
                                                       : "not counted by this kernel"});
                lines.push_back(
                    {"Retransmissions", std::to_string(socket->totalRetransmits) + " in all, " +
                                            std::to_string(socket->retransmitting) + " now"});
            }
        }
    }

    // PID 0 marks an unknown owner, so no process lookup is tried and the lines end here.
    if (request.pid == 0) {
        lines.push_back({"Process", "unknown"});
        return lines;
    }
    const ProcessDetails process = source.Process(request.pid);
    lines.push_back({"Process user", process.uid ? UserText(source, *process.uid) : kUnreadable});
    lines.push_back({"Executable", Safe(process.exePath)});
    lines.push_back({"Command line", Safe(process.commandLine)});
    lines.push_back({"Working folder", Safe(process.workingDir)});
    lines.push_back(
        {"Parent PID", process.parentPid ? std::to_string(*process.parentPid) : kUnreadable});
    lines.push_back(
        {"Process started", process.startTime ? FormatLocalTime(*process.startTime) : kUnreadable});
    return lines;
}

std::string DetailsText(const std::vector<DetailLine>& lines) {
    std::string text;
    for (const DetailLine& line : lines) {
        text += line.label + ": " + line.value + "\n";
    }
    return text;
}

} // namespace hl
