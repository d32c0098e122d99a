#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model/ProxyList.h"
#include "settings/Settings.h"
#include "switching/SwitchHost.h"

// The window's side of proxy switching for tests: the selection, the busy
// state and the settings page answer are set by the test; redraws, timers
// and sorts are kept in order; posted tasks wait until the test pumps them
// on its own thread, which then plays the window thread.
class SwitchTestHost : public ISwitchHost {
public:
    std::vector<int> selection;
    int busy = 0;
    bool autoFresh = false;
    // What the settings page stores into *settingsRecord on OK; nothing
    // means Cancel.
    std::optional<CSettings> settingsAnswer;
    CSettings* settingsRecord = nullptr;

    std::vector<int> SelectedRows() override { return selection; }
    int BusyState() override { return busy; }
    bool AutoFreshFlag() override { return autoFresh; }
    void RedrawRow(int row) override { Note("redraw " + std::to_string(row)); }
    void StartStatusRefresh() override { Note("timer 2"); }
    void StartTrayNotice() override { Note("timer 5"); }
    void ShowTrayBalloon(std::string_view text) override { Note("balloon " + std::string(text)); }
    void SortByStatusAndScrollTop() override { Note("sort"); }
    std::optional<CSettings> OpenSwitchSettingsPage() override {
        Note("settings page");
        if (settingsAnswer && settingsRecord) *settingsRecord = *settingsAnswer;
        return settingsAnswer;
    }
    void PostToWindowThread(std::function<void()> task) override;

    // Runs posted tasks on the calling thread until done() holds or the
    // limit passes; true when done() held.
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Runs the tasks posted so far.
    int RunPosted();
    // Threads that posted tasks (other than the pumping thread).
    std::vector<std::thread::id> Posters() const;

    std::vector<std::string> Events() const;
    void ClearEvents();
    void Note(std::string event);

private:
    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread::id> posters_;
    std::vector<std::string> events_;
};

// Plays the Firefox add-on's receiving side: accepts connections on
// 127.0.0.1:port and keeps each connection's bytes as one message.
class AddonListener {
public:
    // port 0 picks a free port.
    explicit AddonListener(uint16_t port = 0);
    ~AddonListener();
    bool Ok() const { return fd_ >= 0; }
    int ErrorNumber() const { return error_; }
    uint16_t Port() const { return port_; }
    // Waits until at least count messages arrived; returns them all.
    std::vector<std::string> WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5));
    std::vector<std::string> Messages() const;
    // Returns once every connection made before the call has been read: the
    // listener takes connections in order, so a marker sent now comes last.
    bool Sync();
    // Waits until the newest message is expected; false when it never was.
    bool WaitForLast(const std::string& expected, std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    void Run();
    int fd_ = -1;
    int error_ = 0;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> messages_;
};

// A loopback port that was free a moment ago.
uint16_t FreeLoopbackPort();
// Connects to 127.0.0.1:port, sends bytes and closes; false when refused.
bool SendTo(uint16_t port, const std::string& bytes);

// Records appended to the list's master and view lists, with the given
// addresses, status and a speed result that counts as working.
std::vector<CProxyRecord*> AddRecords(CProxyList& list, const std::vector<std::string>& addresses);
// Deletes records the way the window's removal commands do: out of the master
// list, then the view list is the master list again.
void DeleteRecords(CProxyList& list, const std::vector<CProxyRecord*>& records);
// The show-all refresh's numbering: index and index2 from the view position.
void Renumber(CProxyList& list);

// A value of org.gnome.system.proxy read back with GIO; child may be null.
std::string GnomeProxyString(const char* child, const char* key);
int GnomeProxyInt(const char* child, const char* key);
// `gsettings get schema key` run as a separate program, its output trimmed.
std::string GsettingsCommand(const std::string& schema, const std::string& key);
// Sets a key of this process's GSettings from its GVariant text ("'manual'",
// "8080", "['a', 'b']"), or resets it to the schema's default.
void GsettingsSet(const std::string& schema, const std::string& key, const std::string& valueText);
void GsettingsReset(const std::string& schema, const std::string& key);

// A hung add-on: a port that is listened on but never accepts, its backlog
// already full, so that a further connect waits until its own limit.
class HungAddon {
public:
    HungAddon();
    ~HungAddon();
    // False when the backlog could not be filled.
    bool Ok() const { return ok_; }
    uint16_t Port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    bool ok_ = false;
    std::vector<int> fillers_;
};

// Connects to 127.0.0.1:port and returns the socket (-1 when refused); the
// caller closes it.
int ConnectTo(uint16_t port);
