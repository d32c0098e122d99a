/*
 * Records what the core shows through IUserInterface and answers its questions from a script, with
 * every method taking the one mutex so a test thread can read while the core writes. Log appends
 * text with no separator, and ClearLog empties it while counting each clear. Ask records each
 * question, then takes the oldest queued answer, falling back to the default once the queue is
 * empty.
 */
#include "doubles/RecordingUi.h"

void RecordingUi::Log(std::string_view text) {
    std::lock_guard guard(lock_);
    log_ += text;
}

void RecordingUi::ClearLog() {
    std::lock_guard guard(lock_);
    log_.clear();
    ++clearCount_;
}

void RecordingUi::Message(std::string_view text) {
    std::lock_guard guard(lock_);
    messages_.emplace_back(text);
}

bool RecordingUi::Ask(std::string_view question) {
    std::lock_guard guard(lock_);
    questions_.emplace_back(question);
    if (answers_.empty()) return defaultAnswer_;
    bool answer = answers_.front();
    answers_.pop_front();
    return answer;
}

void RecordingUi::QueueAnswer(bool yes) {
    std::lock_guard guard(lock_);
    answers_.push_back(yes);
}

void RecordingUi::SetDefaultAnswer(bool yes) {
    std::lock_guard guard(lock_);
    defaultAnswer_ = yes;
}

// Each getter returns a copy taken under the lock, so callers never hold references into state
// another thread may change.
std::string RecordingUi::LogText() const {
    std::lock_guard guard(lock_);
    return log_;
}

std::vector<std::string> RecordingUi::Messages() const {
    std::lock_guard guard(lock_);
    return messages_;
}

std::vector<std::string> RecordingUi::Questions() const {
    std::lock_guard guard(lock_);
    return questions_;
}

int RecordingUi::ClearCount() const {
    std::lock_guard guard(lock_);
    return clearCount_;
}
