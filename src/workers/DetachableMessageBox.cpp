/*
 * Forwards each box to the target while it is attached, and answers without a box once it is
 * detached.
 */
#include "workers/DetachableMessageBox.h"

namespace hl {

bool DetachableMessageBox::Show(const std::string& text, const std::string& title,
                                MessageIcon icon) {
    auto target = m_target.Get();
    return target ? target->Show(text, title, icon) : false;
}

BoxAnswer DetachableMessageBox::Ask(const std::string& text, const std::string& title) {
    auto target = m_target.Get();
    // A detached handle answers NotShown, which CKillThread treats like any answer other than Yes.
    return target ? target->Ask(text, title) : BoxAnswer::NotShown;
}

} // namespace hl
