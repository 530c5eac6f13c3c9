#pragma once

#include "platform/MessageBox.h"

#include <mutex>
#include <vector>

namespace hl {

// Answers at once and records every box and question. setShowResult(false) makes Show and
// Ask fail as they do while the program closes. Questions take the answers given to
// SetAnswers in turn, then No.
class FakeMessageBox : public IMessageBox {
public:
    struct Box {
        std::string text;
        std::string title;
        MessageIcon icon;
        bool question = false;
    };

    bool Show(const std::string& text, const std::string& title, MessageIcon icon) override;
    BoxAnswer Ask(const std::string& text, const std::string& title) override;
    std::vector<Box> Boxes() const;
    void SetAnswers(std::vector<BoxAnswer> answers);
    void SetShowResult(bool result);

private:
    mutable std::mutex m_mutex;
    std::vector<Box> m_boxes;
    bool m_result = true;
    std::vector<BoxAnswer> m_answers; // the next first
};

} // namespace hl
