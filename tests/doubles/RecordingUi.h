#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UserInterface.h"

// An IUserInterface that keeps everything the core shows and answers
// questions from a script (then with a fixed default).  Thread-safe.
class RecordingUi : public IUserInterface {
public:
    void Log(std::string_view text) override;
    void ClearLog() override;
    void Message(std::string_view text) override;
    bool Ask(std::string_view question) override;

    // Answers for the next questions, in order; afterwards defaultAnswer.
    void QueueAnswer(bool yes);
    void SetDefaultAnswer(bool yes);

    std::string LogText() const;
    std::vector<std::string> Messages() const;
    std::vector<std::string> Questions() const;
    int ClearCount() const;

private:
    mutable std::mutex lock_;
    std::string log_;
    std::vector<std::string> messages_;
    std::vector<std::string> questions_;
    std::deque<bool> answers_;
    bool defaultAnswer_ = false;
    int clearCount_ = 0;
};
