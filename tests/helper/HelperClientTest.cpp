// The program's side of the helper against stand-ins written as small shell scripts: helpers
// that end, stall or talk nonsense, and a pkexec that says no.

#include "helper/HelperClient.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

namespace fs = std::filesystem;

class HelperClientTest : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in the buffer itself, so after the call the pattern holds the
    // path of the created folder; 0755 leaves it searchable by every user and writable only by its
    // owner.
    void SetUp() override {
        char pattern[] = "/tmp/hl-helper-client-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ::chmod(m_dir.c_str(), 0755);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
        const std::string path = m_dir + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), mode);
        return path;
    }

    // A launch that runs the script itself, without pkexec. The 10 s timeouts mean only tests that
    // lower them on purpose can time out.
    HelperLaunch Direct(const std::string& path) {
        HelperLaunch launch;
        launch.helperPath = path;
        launch.viaPkexec = false;
        launch.greetingTimeoutMs = 10000;
        launch.requestTimeoutMs = 10000;
        return launch;
    }

    std::string m_dir;
};

// The script greets and then reads one line, which is the close request, and exits without
// answering. Close must report Gone, and afterwards even a Signal gets Gone instead of starting
// the helper again.
TEST_F(HelperClientTest, AHelperThatEndsMidSessionIsGoneForGood) {
    HelperClient client;
    ASSERT_TRUE(client.Start(Direct(Script("h", "echo 'harborlight-helper 1'\nread x\n"))).ok());
    EXPECT_TRUE(client.Running());
    const HelperResult r = client.Close(TcpRow{12, 1, 1, 1, 1});
    EXPECT_EQ(r.status, HelperStatus::Gone);
    EXPECT_FALSE(client.Running());
    EXPECT_EQ(client.Signal(42, HelperSignal::Term).status, HelperStatus::Gone);
}

// One misbehaving helper. The owners field is only checked when Start gives Ok; where Start fails
// it is left as {}.
struct BadHelper {
    const char* name;
    std::string body;
    HelperStatus start;  // what Start gives
    HelperStatus owners; // what an owners request then gives, when Start succeeded
};

class BadHelperTest : public HelperClientTest, public testing::WithParamInterface<BadHelper> {};

// With 500 ms timeouts the helpers that stall end the test quickly. userOf holds one entry
// beforehand and must still hold just that entry afterwards, so a failed answer never leaves a
// partial result. Whatever the case, the client must no longer be running.
TEST_P(BadHelperTest, IsLetGoWithAReason) {
    HelperLaunch launch = Direct(Script("h", GetParam().body));
    launch.greetingTimeoutMs = 500;
    launch.requestTimeoutMs = 500;
    HelperClient client;
    const HelperResult started = client.Start(launch);
    ASSERT_EQ(started.status, GetParam().start) << started.detail;
    if (started.ok()) {
        HelperOwners owners;
        owners.userOf[1] = 1;
        EXPECT_EQ(client.Owners(owners).status, GetParam().owners);
        EXPECT_EQ(owners.userOf.size(), 1u) << "a failed answer left its half in the result";
    }
    EXPECT_FALSE(client.Running());
}

// The greeting the client expects. The read that follows keeps the script alive until the first
// request arrives.
constexpr const char* kGreet = "echo 'harborlight-helper 1'\nread x\n";
// In SendsAnOverlongLine, printf pads the 0 to 2000 digits, which makes one answer line longer
// than the client accepts.
INSTANTIATE_TEST_SUITE_P(
    Helpers, BadHelperTest,
    testing::Values(BadHelper{"EndsAtOnce", "exit 0\n", HelperStatus::Gone, {}},
                    // Writing to a helper that has gone must not end the program with SIGPIPE.
                    BadHelper{"EndsAfterItsGreeting", "echo 'harborlight-helper 1'\n",
                              HelperStatus::Ok, HelperStatus::Gone},
                    BadHelper{"GreetsWrongly", "echo 'hello'\nread x\n", HelperStatus::Gone, {}},
                    BadHelper{"NeverGreets", "exec /bin/sleep 30\n", HelperStatus::Timeout, {}},
                    BadHelper{"StallsOnARequest", std::string(kGreet) + "exec /bin/sleep 30\n",
                              HelperStatus::Ok, HelperStatus::Timeout},
                    BadHelper{"AnswersNonsense", std::string(kGreet) + "echo 'process x'\nread y\n",
                              HelperStatus::Ok, HelperStatus::Gone},
                    BadHelper{"EndsMidAnswer", std::string(kGreet) + "echo 'process 7 0 a'\n",
                              HelperStatus::Ok, HelperStatus::Gone},
                    BadHelper{"SendsAnOverlongLine",
                              std::string(kGreet) + "printf 'process 7 0 %02000d\\n' 0\nread y\n",
                              HelperStatus::Ok, HelperStatus::Gone}),
    [](const auto& info) { return info.param.name; });

// The script writes two process lines, pid 9 with uid 1000 and pid 3 with uid 0, then two socket
// lines giving inode 77 to both pids, then "ok". In the printf format, "%%" writes a single "%",
// so the helper sends "b%20c", which decodes to "b c".
TEST_F(HelperClientTest, AnOwnersAnswerBecomesAWalk) {
    HelperClient client;
    ASSERT_TRUE(client
                    .Start(Direct(Script("h", std::string(kGreet) +
                                                  "printf 'process 9 1000 b%%20c\\n'\n"
                                                  "printf 'process 3 0 a\\n'\n"
                                                  "printf 'socket 77 9\\nsocket 77 3\\nok\\n'\n"
                                                  "read y\n")))
                    .ok());
    HelperOwners owners;
    ASSERT_TRUE(client.Owners(owners).ok());
    ASSERT_EQ(owners.walk.processes.size(), 2u);
    EXPECT_EQ(owners.walk.processes[0].pid, 3u); // ascending, as a local walk has them
    EXPECT_EQ(owners.walk.processes[1].exeName, "b c");
    EXPECT_EQ(owners.walk.owners.Find(77), 3u); // the lowest pid owns a shared socket
    EXPECT_EQ(owners.userOf.at(9), 1000u);
    EXPECT_TRUE(owners.walk.ok);
}

// Start gives NoHelper when the helper path is missing or empty, or when the pkexec path does not
// exist.
TEST_F(HelperClientTest, NoUsableHelperIsSaidBeforeAnythingStarts) {
    HelperClient client;
    EXPECT_EQ(client.Start(Direct(m_dir + "/missing")).status, HelperStatus::NoHelper);
    EXPECT_EQ(client.Start(Direct("")).status, HelperStatus::NoHelper);
    HelperLaunch launch = Direct(Script("h", kGreet));
    launch.viaPkexec = true;
    launch.pkexecPath = m_dir + "/no-pkexec";
    EXPECT_EQ(client.Start(launch).status, HelperStatus::NoHelper);
}

// pkexec's exit codes: 126 the user dismissed the authentication, 127 not authorised.
TEST_F(HelperClientTest, PkexecsRefusalAndCancelAreToldApart) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a stand-in for pkexec must be root-owned and set-user-id";
    }
    const std::string helper = Script("h", kGreet);
    struct Case {
        const char* body;
        HelperStatus status;
        const char* detail;
    } cases[] = {
        {"exit 126\n", HelperStatus::Cancelled, "the helper ended"},
        {"echo 'Error executing command as another user: Not authorized' >&2\n"
         "echo '' >&2\necho 'This incident has been reported.' >&2\nexit 127\n",
         HelperStatus::Refused, "Error executing command as another user: Not authorized"},
        {"echo 'Error getting authority: Error initializing authority: Could not connect' >&2\n"
         "exit 127\n",
         HelperStatus::NoHelper,
         "Error getting authority: Error initializing authority: Could not connect"},
        {"exit 3\n", HelperStatus::Gone, "the helper ended"},
    };
    for (const Case& c : cases) {
        HelperLaunch launch = Direct(helper);
        launch.viaPkexec = true;
        launch.pkexecPath = Script("pkexec", c.body, 04755);
        HelperClient client;
        const HelperResult r = client.Start(launch);
        EXPECT_EQ(r.status, c.status) << c.body;
        EXPECT_EQ(r.detail, c.detail);
    }
    // pkexec must be set-user-id, and the helper may not be writable by others.
    HelperLaunch launch = Direct(helper);
    launch.viaPkexec = true;
    launch.pkexecPath = Script("pkexec", "exec \"$2\"\n", 0755);
    HelperClient client;
    EXPECT_EQ(client.Start(launch).status, HelperStatus::NoHelper);
    launch.pkexecPath = Script("pkexec", "exec \"$2\"\n", 04755);
    ASSERT_TRUE(client.Start(launch).ok());
}

// A helper that someone other than root could replace is never started as root, and the
// reason names what is wrong: the file's owner or mode, or a folder above it.
TEST_F(HelperClientTest, AHelperOthersCouldReplaceIsNotUsedAndSaysWhy) {
    // Giving the files to user 1000 with chown needs root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    // The helper sits in its own sub folder, so the folder checks look at a folder the test can
    // spoil and then restore.
    const std::string pkexec = Script("pkexec", "exec \"$2\"\n", 04755);
    fs::create_directories(m_dir + "/sub");
    ::chmod((m_dir + "/sub").c_str(), 0755);
    const std::string helper = Script("sub/h", kGreet);
    // Each case spoils one thing. The reason is the text expected after "<helper> is not used: ",
    // and an empty reason means Start must succeed: a sticky folder that anyone may write to is
    // accepted.
    const struct {
        const char* name;
        std::function<void()> spoil;
        std::string reason; // after "<helper> is not used: "
    } cases[] = {
        {"file of a user", [&] { ::chown(helper.c_str(), 1000, 0); },
         "it is owned by user 1000, and a program that runs as root must be one that only root "
         "may change"},
        {"file others may write", [&] { ::chmod(helper.c_str(), 0775); },
         "users other than root may change it"},
        {"folder of a user", [&] { ::chown((m_dir + "/sub").c_str(), 1000, 0); },
         "its folder " + m_dir +
             "/sub is owned by user 1000, who could put another program in "
             "its place"},
        {"folder others may write", [&] { ::chmod((m_dir + "/sub").c_str(), 0777); },
         "users other than root may change its folder " + m_dir + "/sub"},
        {"sticky folder others may write", [&] { ::chmod((m_dir + "/sub").c_str(), 01777); }, ""},
    };
    // SCOPED_TRACE names the case in any failure. Ownership and modes are reset to root and 0755
    // after each case, so one spoiling never carries over into the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        HelperLaunch launch = Direct(helper);
        launch.viaPkexec = true;
        launch.pkexecPath = pkexec;
        HelperClient client;
        const HelperResult result = client.Start(launch);
        if (c.reason.empty()) {
            EXPECT_TRUE(result.ok()) << result.detail;
        } else {
            EXPECT_EQ(result.status, HelperStatus::NoHelper);
            EXPECT_EQ(result.detail, helper + " is not used: " + c.reason);
        }
        // Back to a helper that only root may change.
        ::chown(helper.c_str(), 0, 0);
        ::chmod(helper.c_str(), 0755);
        ::chown((m_dir + "/sub").c_str(), 0, 0);
        ::chmod((m_dir + "/sub").c_str(), 0755);
    }
}

// The search starts from the program's bin folder. It finds nothing at first and then finds the
// copy under libexec/harborlight. A copy beside the program wins over that one, but not once it is
// no longer executable. A relative folder gives "".
TEST_F(HelperClientTest, FindsTheHelperBesideTheProgramOrUnderLibexec) {
    fs::create_directories(m_dir + "/bin");
    fs::create_directories(m_dir + "/libexec/harborlight");
    EXPECT_EQ(FindHelper(m_dir + "/bin"), "");
    Script("libexec/harborlight/harborlight-helper", "");
    EXPECT_EQ(FindHelper(m_dir + "/bin"), m_dir + "/libexec/harborlight/harborlight-helper");
    Script("bin/harborlight-helper", "");
    EXPECT_EQ(FindHelper(m_dir + "/bin"), m_dir + "/bin/harborlight-helper");
    Script("bin/harborlight-helper", "", 0644); // not executable
    EXPECT_EQ(FindHelper(m_dir + "/bin"), m_dir + "/libexec/harborlight/harborlight-helper");
    EXPECT_EQ(FindHelper("relative/bin"), "");
}

} // namespace
} // namespace hl
