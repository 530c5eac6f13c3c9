/*
 * Records each box and question under one mutex before choosing the answer, so Boxes lists even
 * the ones reported as not shown.
 */
#include "platform/fake/FakeMessageBox.h"

namespace hl {

bool FakeMessageBox::Show(const std::string& text, const std::string& title, MessageIcon icon) {
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, title, icon});
    return m_result;
}

BoxAnswer FakeMessageBox::Ask(const std::string& text, const std::string& title) {
    std::lock_guard lock(m_mutex);
    m_boxes.push_back({text, title, MessageIcon::Information, true});
    // The show result is checked before the answer queue, so a failing box leaves the queued
    // answers untouched.
    if (!m_result) {
        return BoxAnswer::NotShown;
    }
    if (m_answers.empty()) {
        return BoxAnswer::No;
    }
    const BoxAnswer answer = m_answers.front();
    // Erasing the front uses up the answers in the order given.
    m_answers.erase(m_answers.begin());
    return answer;
}

void FakeMessageBox::SetAnswers(std::vector<BoxAnswer> answers) {
    std::lock_guard lock(m_mutex);
    m_answers = std::move(answers);
}

std::vector<FakeMessageBox::Box> FakeMessageBox::Boxes() const {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

void FakeMessageBox::SetShowResult(bool result) {
    std::lock_guard lock(m_mutex);
    m_result = result;
}

} // namespace hl
