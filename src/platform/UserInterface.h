#pragma once

#include <string>
#include <string_view>

// What the core may ask of the window: log lines, message boxes and Yes/No
// questions titled "Vantor".  The Qt window implements it (a call from a
// worker thread waits while the window thread shows the box); tests replace
// it with a recording one.  Every method may be called from any thread.
class IUserInterface {
public:
    virtual ~IUserInterface() = default;

    // Appends text to the log pane; lines end in "\r\n".
    virtual void Log(std::string_view text) = 0;
    // Empties the log pane.
    virtual void ClearLog() = 0;
    // An information or error box with an OK button.
    virtual void Message(std::string_view text) = 0;
    // A Yes/No question with the question icon; true for Yes.
    virtual bool Ask(std::string_view question) = 0;
};
