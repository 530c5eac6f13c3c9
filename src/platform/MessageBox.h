#pragma once

#include <string>

namespace hl {

enum class MessageIcon { Information, Exclamation };

// The answer to a question box; NotShown when it could not be asked.
enum class BoxAnswer { NotShown, Yes, No };

// Message boxes without an owner window, callable from any thread. From a worker thread the
// call blocks that thread until the user dismisses the box; the UI thread stays free.
// Returns false when the box could not be shown (for example while the program is closing);
// such a call returns at once.
class IMessageBox {
public:
    virtual ~IMessageBox() = default;
    virtual bool Show(const std::string& text, const std::string& title, MessageIcon icon) = 0;
    // A question with Yes and No buttons, on the same terms; the caller's thread waits for the
    // answer. Boxes that cannot ask (and the UI thread, which never waits for the user) answer
    // NotShown at once.
    virtual BoxAnswer Ask(const std::string& text, const std::string& title) {
        (void)text;
        (void)title;
        return BoxAnswer::NotShown;
    }
};

// The title of every box the program shows.
inline constexpr const char* kAppTitle = "Harborlight Scanner";

} // namespace hl
