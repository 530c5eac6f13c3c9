// Test helper: opens a listener on 127.0.0.1 and two connections to it, writes the client end
// and the server end of each ("A_LOCAL A_REMOTE B_LOCAL B_REMOTE", ADDRESS:PORT) on one line,
// then answers every "check" line on its standard input with the state of both connections
// as seen from the server's side: "A=reset|open|closed B=reset|open|closed". Ends when its
// input closes, or after 300 s at most.

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::string End(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

// The state of a connection from its server side: a byte sent by the client side comes
// through ("open"), the read fails with a reset ("reset"), or the stream ended ("closed").
const char* State(int client, int server) {
    const char byte = 'x';
    if (::send(client, &byte, 1, MSG_NOSIGNAL) != 1) {
        // The client side is gone (destroyed): what does the server side see?
    }
    pollfd p{server, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) {
        return "silent";
    }
    char got;
    const ssize_t n = ::recv(server, &got, 1, 0);
    if (n == 1) {
        return "open";
    }
    return n == 0 ? "closed" : errno == ECONNRESET ? "reset" : "failed";
}

} // namespace

int main() {
    ::alarm(300);
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(listener, 2) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 1;
    }
    int client[2], server[2];
    std::string line;
    for (int i = 0; i < 2; ++i) {
        client[i] = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(client[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            return 1;
        }
        server[i] = ::accept(listener, nullptr, nullptr);
        sockaddr_in local{}, remote{};
        socklen_t l1 = sizeof local, l2 = sizeof remote;
        ::getsockname(client[i], reinterpret_cast<sockaddr*>(&local), &l1);
        ::getpeername(client[i], reinterpret_cast<sockaddr*>(&remote), &l2);
        line += (i ? " " : "") + End(local) + " " + End(remote);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    char buf[64];
    while (std::fgets(buf, sizeof buf, stdin)) {
        if (std::strcmp(buf, "check\n") == 0) {
            std::printf("A=%s B=%s\n", State(client[0], server[0]), State(client[1], server[1]));
            std::fflush(stdout);
        }
    }
    return 0;
}
