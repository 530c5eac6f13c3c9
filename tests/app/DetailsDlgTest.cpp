/*
 * Tests the properties window for one list row. The window is built from the row's cells and a
 * details source, reads the socket and process facts in the background, shows them as selectable
 * text with a copy button, and deletes itself on close. The fake source can hold back its answer.
 * The second test uses that to destroy the window while a read is still pending, and then checks
 * that the late answer finds nothing to touch.
 */
#include "app/DetailsDlg.h"

#include "QtTestSupport.h"
#include "platform/fake/FakeDetailsSource.h"

#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace hl {
namespace {

// Builds the request both tests share: the row's cells in column order, printed first as "Name:
// value" lines and used for the window title, and the PID 812 that the fake source's processes map
// is keyed by.
DetailRequest Request() {
    DetailRequest request;
    request.cells = {{"Protocol", "TCP"},
                     {"PID", "812"},
                     {"Process Name", "sshd"},
                     {"Local Address", "0.0.0.0"},
                     {"Local Port", "22"}};
    request.socket = SocketTuple{};
    request.pid = 812;
    return request;
}

TEST(DetailsDlgTest, ShowsTheFactsReadOffTheUiThreadAsSelectableText) {
    auto source = std::make_shared<FakeDetailsSource>();
    SocketDetails socket;
    socket.inode = 4242;
    socket.uid = 1000;
    source->socket = socket;
    ProcessDetails process;
    process.exePath = "/usr/sbin/sshd";
    source->processes[812] = process;

    // QPointer turns null once the dialog is deleted, which is how the test sees the
    // delete-on-close.
    QPointer<CDetailsDlg> dlg = new CDetailsDlg(Request(), source);
    EXPECT_EQ(dlg->windowTitle(), "Properties - TCP 0.0.0.0:22");
    dlg->show();
    // Lines stay empty until the source's answer has reached the window, so this waits for the
    // read to finish.
    ASSERT_TRUE(test::PumpUntil([&] { return !dlg->Lines().empty(); }));
    const QString text = dlg->findChild<QPlainTextEdit*>()->toPlainText();
    EXPECT_TRUE(text.startsWith("Protocol: TCP\nPID: 812\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Inode: 4242\nSocket owner: 1000 (alice)\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Executable: /usr/sbin/sshd\n")) << text.toStdString();
    EXPECT_TRUE(dlg->findChild<QPlainTextEdit*>()->textInteractionFlags() &
                Qt::TextSelectableByMouse);

    QTest::mouseClick(dlg->CopyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), text);
    dlg->close(); // deletes itself
    ASSERT_TRUE(test::PumpUntil([&] { return dlg.isNull(); }));
}

// A window closed while its facts are still being read: the reader finishes later and finds
// no window to show them in.
TEST(DetailsDlgTest, ClosedWhileReadingDropsTheLateFacts) {
    auto source = std::make_shared<FakeDetailsSource>();
    // Hold keeps the fake source's answer back until Release, so the window is still waiting when
    // it is deleted.
    source->Hold();
    QPointer<CDetailsDlg> dlg = new CDetailsDlg(Request(), source);
    dlg->show();
    // Asked() records each request the source received; once it is non-empty, the read is under
    // way.
    ASSERT_TRUE(test::PumpUntil([&] { return !source->Asked().empty(); }));
    // Copying stays disabled while no facts have arrived.
    EXPECT_FALSE(dlg->CopyButton()->isEnabled());
    delete dlg.data();
    source->Release();
    // The reader's hand-over fails at once; nothing runs on the UI thread for the gone window.
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(dlg.isNull());
}

} // namespace
} // namespace hl
